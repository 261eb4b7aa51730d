# Run at install time (included by the install rules of desktop/CMakeLists.txt, which set
# VELLOC_ENTRIES, the launcher entries' sources, and VELLOC_BINDIR and VELLOC_DATADIR, relative
# to the prefix).
#
# An entry in the sources names its program alone ("Exec=velloc %U", "TryExec=velloc"), which
# the desktop would look for on the search path: with the prefix's bin folder not on it, the
# launcher was hidden. Installed, each names its program by its full path in the prefix's bin
# folder, so a launcher works from whatever prefix it was installed to (a staged install names
# the final prefix, not the stage).
set(velloc_bin "${CMAKE_INSTALL_PREFIX}/${VELLOC_BINDIR}")
set(velloc_applications "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VELLOC_DATADIR}/applications")
if(velloc_bin MATCHES "\n")
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} holds a line break, which a launcher cannot name")
endif()

# A program's path as the entry's Exec key takes it: quoted when it holds a character the key
# reserves, with the quoting's own escapes, then the entry's (a backslash doubled), and every
# "%" doubled, as a field code would otherwise read it.
function(velloc_exec_word path out)
  set(word "${path}")
  if(word MATCHES "[ \t'\"\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" word "${word}")
    string(REPLACE "\"" "\\\"" word "${word}")
    string(REPLACE "`" "\\`" word "${word}")
    string(REPLACE "$" "\\$" word "${word}")
    set(word "\"${word}\"")
  endif()
  string(REPLACE "\\" "\\\\" word "${word}")
  string(REPLACE "%" "%%" word "${word}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${velloc_applications}")
foreach(velloc_entry IN LISTS VELLOC_ENTRIES)
  file(READ "${velloc_entry}" velloc_text)
  string(REGEX MATCH "\nExec=([^ \n]+)" velloc_found "${velloc_text}")
  if(NOT velloc_found)
    message(FATAL_ERROR "${velloc_entry} has no Exec key naming a program")
  endif()
  set(velloc_program "${CMAKE_MATCH_1}")
  velloc_exec_word("${velloc_bin}/${velloc_program}" velloc_exec)
  # TryExec is a plain string: only the backslash is escaped.
  string(REPLACE "\\" "\\\\" velloc_try "${velloc_bin}/${velloc_program}")
  string(REPLACE "\nExec=${velloc_program}" "\nExec=${velloc_exec}" velloc_text "${velloc_text}")
  string(REPLACE "\nTryExec=${velloc_program}\n" "\nTryExec=${velloc_try}\n" velloc_text "${velloc_text}")
  get_filename_component(velloc_name "${velloc_entry}" NAME)
  message(STATUS "Installing: ${velloc_applications}/${velloc_name} (runs ${velloc_bin}/${velloc_program})")
  file(WRITE "${velloc_applications}/${velloc_name}" "${velloc_text}")
endforeach()
