# Installing the library for other programs: the three static libraries, the
# public headers in one include folder, a CMake package and a pkg-config file,
# and the programs: mapwalk, pcxtool and maptool (tools/) and picshow (examples/picshow/).
# The page's build (emcmake cmake) installs into the same prefix beside it:
# its libraries, its targets and the page's files, which find_package(mapwalk)
# takes when the program is configured with emscripten.
#
#   <prefix>/include/mapwalk/        the public headers, included as "graphics/graphics.h"
#   <prefix>/lib/                    libv256.a, libv256_platform.a, libv256_host.a
#   <prefix>/lib/cmake/mapwalk/      find_package(mapwalk): mapwalk::v256 (everything a
#                                    program links), mapwalk_add_program
#   <prefix>/lib/pkgconfig/          mapwalk.pc
#   <prefix>/bin/                    mapwalk, pcxtool, maptool, picshow
#   <prefix>/share/mapwalk/data/     mapwalk's data files, found from bin/ as ../share/mapwalk/data
#   <prefix>/share/picshow/data/     picshow's pictures, found the same way
#   <prefix>/lib/wasm32-emscripten/  the page's build: the libraries for the page
#   <prefix>/share/mapwalk/page/     the page's build: index.html, its scripts, the icon and
#                                    single_page.py
#
# The library's files are the install component "dev", the programs and
# their data "programs" (the default, for every rule that names none): the
# two Debian packages of cmake/package.cmake, which adds the manual pages
# and the desktop's files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MAPWALK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/mapwalk)
set(MAPWALK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/mapwalk)
set(MAPWALK_INSTALL_PAGEDIR ${CMAKE_INSTALL_DATADIR}/mapwalk/page)

# The public headers, under the folders the library's own code includes them by.
# Nothing of the machine's insides but its clock, which a polled read charges
# inline (program_data.h): these pull in only each other.
install(FILES graphics/graphics.h DESTINATION ${MAPWALK_INSTALL_INCLUDEDIR}/graphics COMPONENT dev)
install(FILES picture/loadpcx.h DESTINATION ${MAPWALK_INSTALL_INCLUDEDIR}/picture COMPONENT dev)
install(FILES keyboard/v256key.h DESTINATION ${MAPWALK_INSTALL_INCLUDEDIR}/keyboard COMPONENT dev)
install(FILES platform/clock.h platform/costs.h platform/dos.h platform/far_ptr.h platform/program_data.h
  platform/scan_key.h DESTINATION ${MAPWALK_INSTALL_INCLUDEDIR}/platform COMPONENT dev)
install(FILES platform/host/run.h platform/host/options.h platform/host/program_info.h
  DESTINATION ${MAPWALK_INSTALL_INCLUDEDIR}/platform/host COMPONENT dev)

# The package files are the same from both builds: the version file serves a
# 32-bit page's build as a 64-bit native one.
configure_package_config_file(cmake/mapwalkConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/mapwalkConfig.cmake
  INSTALL_DESTINATION ${MAPWALK_INSTALL_CMAKEDIR} PATH_VARS MAPWALK_INSTALL_PAGEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/mapwalkConfigVersion.cmake
  COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mapwalkConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/mapwalkConfigVersion.cmake
  cmake/mapwalk_program.cmake DESTINATION ${MAPWALK_INSTALL_CMAKEDIR} COMPONENT dev)

if(EMSCRIPTEN)
  install(TARGETS v256 v256_graphics v256_platform v256_host
    EXPORT mapwalkPageTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/wasm32-emscripten
    INCLUDES DESTINATION ${MAPWALK_INSTALL_INCLUDEDIR})
  install(EXPORT mapwalkPageTargets NAMESPACE mapwalk:: DESTINATION ${MAPWALK_INSTALL_CMAKEDIR})
  install(FILES platform/host/web/index.html platform/host/web/page.js platform/host/web/view.js
    platform/host/web/input.js platform/host/web/files.js platform/host/web/share.js platform/host/web/settings.js platform/host/web/editor.js
    platform/host/web/single_page.py ${MAPWALK_PAGE_ICON} DESTINATION ${MAPWALK_INSTALL_PAGEDIR})
  return()
endif()

install(TARGETS v256 v256_graphics v256_platform v256_host
  EXPORT mapwalkTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${MAPWALK_INSTALL_INCLUDEDIR})
install(EXPORT mapwalkTargets NAMESPACE mapwalk:: DESTINATION ${MAPWALK_INSTALL_CMAKEDIR} COMPONENT dev)

# The .pc file finds the prefix from its own place, so that the installed tree
# can be moved (or installed with --prefix) and still be right.
file(RELATIVE_PATH MAPWALK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/mapwalk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mapwalk.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mapwalk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# An installed program finds its data folder from its own place (default_data_dir).
file(RELATIVE_PATH MAPWALK_SHARE_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})
target_compile_definitions(v256_host PRIVATE MAPWALK_SHARE_FROM_BIN="${MAPWALK_SHARE_FROM_BIN}")
install(TARGETS mapwalk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
