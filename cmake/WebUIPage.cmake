# The report page as the programs, the preview and the tests read it: the files of WebUI/, and
# its script joined into one report.js from the parts kept under WebUI/report/. The parts are
# pieces of one closure (the first opens it, the last closes it), so only the joined file is a
# script of its own; they are joined in this order.
set(VELLOC_REPORT_SCRIPT_PARTS helpers long-tables availability sections recovery header find api)
list(TRANSFORM VELLOC_REPORT_SCRIPT_PARTS PREPEND ${CMAKE_SOURCE_DIR}/WebUI/report/)
list(TRANSFORM VELLOC_REPORT_SCRIPT_PARTS APPEND .js)
# A part left out of the list would be left out of the page without a word. The list of
# sections is data the build turns into a part of its own (ReportSections.cmake).
file(GLOB VELLOC_REPORT_SCRIPT_FILES ${CMAKE_SOURCE_DIR}/WebUI/report/*)
foreach(file ${VELLOC_REPORT_SCRIPT_FILES})
  if(NOT file IN_LIST VELLOC_REPORT_SCRIPT_PARTS AND NOT file STREQUAL VELLOC_REPORT_SECTIONS_FILE)
    message(FATAL_ERROR "${file} is not among the report script's parts in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()
list(FIND VELLOC_REPORT_SCRIPT_PARTS ${CMAKE_SOURCE_DIR}/WebUI/report/sections.js VELLOC_SECTIONS_PART)
list(INSERT VELLOC_REPORT_SCRIPT_PARTS ${VELLOC_SECTIONS_PART} ${VELLOC_REPORT_SECTIONS_SCRIPT})

# A folder holding WebUI/, as a folder of page resources does.
set(VELLOC_WEBUI_PAGE ${CMAKE_BINARY_DIR}/generated/page)
add_custom_target(velloc-webui-page ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/WebUI ${VELLOC_WEBUI_PAGE}/WebUI
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELLOC_WEBUI_PAGE}/WebUI/report
  COMMAND ${CMAKE_COMMAND} -E cat ${VELLOC_REPORT_SCRIPT_PARTS} > ${VELLOC_WEBUI_PAGE}/WebUI/report.js
  BYPRODUCTS ${VELLOC_WEBUI_PAGE}/WebUI/report.js
  COMMENT "Joining the report page's script"
  VERBATIM)
