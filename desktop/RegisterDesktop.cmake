# Run at install time, after the launcher entries and the file type are in place (included by
# the install rules of desktop/CMakeLists.txt, which set VELLOC_DATADIR, the data folder
# relative to the prefix).
#
# 1. The default application for AAF files. Both launcher entries claim the type (the preview
#    stays in the file manager's Open With), and nothing else says which one a double-click
#    starts, so the desktop's choice would be a matter of order. The data folder's
#    applications/mimeapps.list names the application: a file already there keeps every line
#    it has, and a default someone already chose for the type is left as it is.
# 2. The file type and the launchers take effect only once the desktop's caches are rebuilt
#    (update-mime-database, update-desktop-database). An install into the live prefix rebuilds
#    them; a staged install (DESTDIR set) leaves them to the package's own triggers.
# 3. The icon theme's folders are read as they are unless the theme has a cache there, which
#    would hide the new icons (a cache is trusted while the theme's own folder is no newer):
#    an install into the live prefix rebuilds a cache it finds, and makes none.
set(velloc_data "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VELLOC_DATADIR}")
set(velloc_type "application/x-aaf")
set(velloc_default "${velloc_type}=velloc.desktop;")
set(velloc_list "${velloc_data}/applications/mimeapps.list")

if(NOT EXISTS "${velloc_list}")
  file(WRITE "${velloc_list}" "[Default Applications]\n${velloc_default}\n")
  message(STATUS "Installing: ${velloc_list}")
else()
  file(READ "${velloc_list}" velloc_text)
  # A default for the type in any section counts as a choice made; a line of another
  # section for the type (such as an added association) does not.
  string(REGEX MATCH "\\[Default Applications\\][^[]*\n${velloc_type}=" velloc_chosen "\n${velloc_text}")
  if(velloc_chosen)
    message(STATUS "Up-to-date: ${velloc_list} already names a default for ${velloc_type}")
  elseif(velloc_text MATCHES "\\[Default Applications\\]")
    string(REPLACE "[Default Applications]" "[Default Applications]\n${velloc_default}" velloc_text
                   "${velloc_text}")
    file(WRITE "${velloc_list}" "${velloc_text}")
    message(STATUS "Installing: ${velloc_list} (the default for ${velloc_type} added)")
  else()
    if(NOT velloc_text MATCHES "\n$" AND NOT velloc_text STREQUAL "")
      string(APPEND velloc_text "\n")
    endif()
    file(WRITE "${velloc_list}" "${velloc_text}[Default Applications]\n${velloc_default}\n")
    message(STATUS "Installing: ${velloc_list} (the default for ${velloc_type} added)")
  endif()
endif()

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "DESTDIR is set: the MIME and launcher caches are left to the package's triggers")
  return()
endif()
find_program(velloc_update_mime update-mime-database)
find_program(velloc_update_desktop update-desktop-database)
foreach(step "mime;${velloc_update_mime};${velloc_data}/mime"
             "desktop;${velloc_update_desktop};${velloc_data}/applications")
  list(GET step 0 what)
  list(GET step 1 tool)
  list(GET step 2 folder)
  if(NOT tool)
    message(STATUS "Not rebuilding the ${what} cache of ${folder}: update-${what}-database is not installed")
    continue()
  endif()
  execute_process(COMMAND "${tool}" "${folder}" RESULT_VARIABLE velloc_status OUTPUT_QUIET)
  if(velloc_status EQUAL 0)
    message(STATUS "Rebuilt the ${what} cache of ${folder}")
  else()
    message(WARNING "${tool} ${folder} failed (${velloc_status}); run it again to register Velloc")
  endif()
endforeach()

set(velloc_icons "${velloc_data}/icons/hicolor")
if(EXISTS "${velloc_icons}/icon-theme.cache")
  find_program(velloc_update_icons gtk-update-icon-cache)
  if(NOT velloc_update_icons)
    message(STATUS "Not rebuilding the icon cache of ${velloc_icons}: gtk-update-icon-cache is not installed")
  else()
    execute_process(COMMAND "${velloc_update_icons}" --quiet --force --ignore-theme-index "${velloc_icons}"
                    RESULT_VARIABLE velloc_status OUTPUT_QUIET)
    if(velloc_status EQUAL 0)
      message(STATUS "Rebuilt the icon cache of ${velloc_icons}")
    else()
      message(WARNING "gtk-update-icon-cache ${velloc_icons} failed (${velloc_status}); run it again to show the AAF icon")
    endif()
  endif()
endif()
