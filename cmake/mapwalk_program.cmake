# mapwalk_add_program(TARGET SOURCES file... [DATA file...])
#
# A program on the library, one CMakeLists.txt for the native build and the
# page's. Its main hands its description to pc::host::run, in both.
#
#   cmake -S . -B build                  the executable build/TARGET (window and
#                                        headless), the DATA files in build/data/,
#                                        where it finds them by default
#   emcmake cmake -S . -B build-web      the page: a static site in the folder
#                                        build-web/TARGET/ (index.html, the page's
#                                        scripts, TARGET.js, TARGET.wasm, the DATA
#                                        files, favicon.png), for any static web
#                                        server, and TARGET.html, the same page in
#                                        one file, for the file system
#
# The page's icon is MAPWALK_PAGE_ICON, a PNG named favicon.png (the
# package's own unless set otherwise); MAPWALK_PAGE_README, when set, the
# address of the README that the page's title line links to, and
# MAPWALK_PAGE_README_TEXT its text, which the page in one file carries.
#
# The page is the one of mapwalk's: full screen, screenshots, pause, the
# recording of key scripts, ?keys=, the user's own data files, gamepads, and a
# touch pad of the program's keys.
function(mapwalk_add_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DATA")
  if(NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mapwalk_add_program(${target} SOURCES file... [DATA file...]): "
                        "unexpected ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE mapwalk::v256)

  set(files ${arg_DATA})
  if(EMSCRIPTEN)
    # The module and the page in one folder, index.html naming the module.
    set(site ${CMAKE_CURRENT_BINARY_DIR}/${target})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${site})
    set(MAPWALK_PAGE_PROGRAM ${target})
    configure_file(${MAPWALK_PAGE_DIR}/index.html ${site}/index.html @ONLY)
    foreach(script page.js view.js input.js files.js share.js settings.js editor.js)
      list(APPEND files ${MAPWALK_PAGE_DIR}/${script})
    endforeach()
    list(APPEND files ${MAPWALK_PAGE_ICON})
    # The page in one file, with the module and the data files inside it.
    find_program(MAPWALK_PYTHON python3 REQUIRED)
    set(data_names)
    foreach(file ${arg_DATA})
      get_filename_component(name ${file} NAME)
      list(APPEND data_names ${name})
    endforeach()
    set(readme)
    if(MAPWALK_PAGE_README_TEXT)
      set(readme --readme ${MAPWALK_PAGE_README_TEXT})
    endif()
    add_custom_command(OUTPUT ${site}/${target}.html
      COMMAND ${MAPWALK_PYTHON} ${MAPWALK_PAGE_DIR}/single_page.py ${readme} ${site} ${target} ${data_names}
      DEPENDS ${target} ${target}_files ${MAPWALK_PAGE_DIR}/single_page.py ${files} ${site}/index.html
              ${MAPWALK_PAGE_README_TEXT}
      COMMENT "The page of ${target} in one file"
      VERBATIM)
    add_custom_target(${target}_single_page ALL DEPENDS ${site}/${target}.html)
  else()
    set(site $<TARGET_FILE_DIR:${target}>/data)
  endif()
  if(files)
    add_custom_target(${target}_files ALL
      COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${site}
      DEPENDS ${files}
      COMMENT "The files of ${target} beside it"
      VERBATIM)
    add_dependencies(${target} ${target}_files)
  endif()
endfunction()
