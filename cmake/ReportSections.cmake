# The report's sections, listed once in WebUI/report/sections.json in their default order: each
# with the identifier the settings store and the page's layout use, the program's name for it,
# its heading, whether a settings file that does not list it yet keeps it hidden (hiddenWhenNew)
# and whether it can never be hidden (alwaysShown). The program's table and the page's script
# are both written from that file here, so the two cannot list different sections.
set(VELLOC_REPORT_SECTIONS_FILE ${CMAKE_SOURCE_DIR}/WebUI/report/sections.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELLOC_REPORT_SECTIONS_FILE})
file(READ ${VELLOC_REPORT_SECTIONS_FILE} VELLOC_REPORT_SECTIONS_TEXT)
string(STRIP "${VELLOC_REPORT_SECTIONS_TEXT}" VELLOC_REPORT_SECTIONS_TEXT)

# Writes `content` to `path`, leaving the file alone when it already holds it, so that a new
# configure does not rebuild what includes it.
function(velloc_write_if_changed path content)
  file(WRITE ${path}.new "${content}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

function(velloc_report_section_flag out index key)
  string(JSON value ERROR_VARIABLE missing GET "${VELLOC_REPORT_SECTIONS_TEXT}" ${index} ${key})
  if(missing)
    set(${out} false PARENT_SCOPE)
  elseif(value STREQUAL "ON")
    set(${out} true PARENT_SCOPE)
  elseif(value STREQUAL "OFF")
    set(${out} false PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${VELLOC_REPORT_SECTIONS_FILE}: ${key} of section ${index} is not true or false")
  endif()
endfunction()

string(JSON VELLOC_REPORT_SECTION_COUNT LENGTH "${VELLOC_REPORT_SECTIONS_TEXT}")
set(VELLOC_REPORT_SECTION_ROWS
    "// Written by the build from WebUI/report/sections.json; change that file, not this one.\n")
math(EXPR last "${VELLOC_REPORT_SECTION_COUNT} - 1")
foreach(index RANGE ${last})
  foreach(key id name title)
    string(JSON ${key} GET "${VELLOC_REPORT_SECTIONS_TEXT}" ${index} ${key})
    if(NOT ${key} MATCHES "^[^\"\\\\]+$")
      message(FATAL_ERROR "${VELLOC_REPORT_SECTIONS_FILE}: section ${index} has no plain ${key}")
    endif()
  endforeach()
  if(NOT name MATCHES "^[a-z][A-Za-z]*$")
    message(FATAL_ERROR "${VELLOC_REPORT_SECTIONS_FILE}: ${name} is not a name the program can use")
  endif()
  velloc_report_section_flag(hiddenWhenNew ${index} hiddenWhenNew)
  velloc_report_section_flag(alwaysShown ${index} alwaysShown)
  string(APPEND VELLOC_REPORT_SECTION_ROWS
         "{ReportSection::${name}, \"${id}\", \"${title}\", ${hiddenWhenNew}, ${alwaysShown}},\n")
endforeach()
velloc_write_if_changed(${CMAKE_BINARY_DIR}/generated/Velloc/settings/ReportSectionList.inc
                        "${VELLOC_REPORT_SECTION_ROWS}")

# The page's part: the same list as a value of its script, joined in before the part that
# builds the sections.
set(VELLOC_REPORT_SECTIONS_SCRIPT ${CMAKE_BINARY_DIR}/generated/report-sections.js)
velloc_write_if_changed(${VELLOC_REPORT_SECTIONS_SCRIPT}
  "  // The report's sections in their default order, written by the build from\n  // WebUI/report/sections.json, the list the program's settings are made from too.\n  var SECTION_LIST = ${VELLOC_REPORT_SECTIONS_TEXT};\n")
