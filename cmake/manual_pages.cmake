# Run by `cmake --install` after every other install rule (cmake/package.cmake
# installs it last): a manual page for each program in <prefix>/bin, made by
# help2man from the program's own --help and --version and gzipped as Debian
# keeps them. The pages are made from what was installed, so that a new
# program gets its page without a line of its own, and no page can say
# other than its program's --help.
#
# Set by the install rule before it: MAPWALK_HELP2MAN, MAPWALK_GZIP,
# MAPWALK_BINDIR, MAPWALK_MANDIR (relative to the prefix), MAPWALK_MAN_WORK
# (a folder of the build to make the pages in).
#
# (A function, so that its variables do not reach the install code after it.)
function(mapwalk_manual_pages)
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(GLOB installed_programs LIST_DIRECTORIES false "${root}/${MAPWALK_BINDIR}/*")
  # A folder for each place installed into: installs into two places at once
  # (tests side by side) do not make their pages in the same files.
  string(SHA1 place "${root}")
  set(work "${MAPWALK_MAN_WORK}/${place}")
  file(MAKE_DIRECTORY "${work}")
  foreach(program IN LISTS installed_programs)
    get_filename_component(name "${program}" NAME)
    # The line under the usage line, "NAME: what it does.", is the page's
    # one-line description; help2man's own stands where there is none.
    execute_process(COMMAND "${program}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name} --help: status ${status}")
    endif()
    set(describe)
    if(help MATCHES "^[^\n]*\n${name}: ([^\n]*[^.\n])\\.?\n")
      set(describe "--name=${CMAKE_MATCH_1}")
    endif()
    set(page "${work}/${name}.1")
    execute_process(COMMAND "${MAPWALK_HELP2MAN}" --no-info ${describe} --output=${page} "${program}"
                    RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "help2man ${name}: ${error}")
    endif()
    execute_process(COMMAND "${MAPWALK_GZIP}" -9nf "${page}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${page}: status ${status}")
    endif()
    file(INSTALL "${page}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${MAPWALK_MANDIR}/man1")
  endforeach()
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} PARENT_SCOPE)
endfunction()
mapwalk_manual_pages()
