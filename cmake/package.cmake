# The parts of an installation that are not the programs and the library
# themselves, and the two Debian packages made of it (tools/release.sh runs
# CPack on a build configured with the prefix /usr). The install rules go
# into two components:
#
#   programs  mapwalk_VERSION_amd64.deb: every program installed into bin/ (an
#             install rule that names no component is one of these), their
#             data, a manual page for each, the desktop entry and icons, the
#             AppStream metadata, the README
#   dev       libv256-dev_VERSION_amd64.deb: the headers, the static libraries,
#             the CMake package, the pkg-config file, the reference and the
#             template of a program of one's own
#
# The version is the one of project() in the top CMakeLists.txt, as for
# --version and the key scripts' header. CPack, rather than a debian/
# folder, makes the packages for that: a debian/ folder's changelog would
# hold the version a second time, and its control file and install lists
# would say again what the components here say already; both give the same
# dependencies (dpkg-shlibdeps) and pass lintian alike.
set(MAPWALK_MAINTAINER "mapwalk maintainers <maintainers@mapwalk.invalid>" CACHE STRING
    "The Maintainer of the Debian packages and their changelog")
set(packaging ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The manual pages, made from the installed programs' --help (manual_pages.cmake).
find_program(MAPWALK_HELP2MAN help2man)
find_program(MAPWALK_GZIP gzip REQUIRED)
if(MAPWALK_HELP2MAN)
  install(CODE "set(MAPWALK_HELP2MAN \"${MAPWALK_HELP2MAN}\")
set(MAPWALK_GZIP \"${MAPWALK_GZIP}\")
set(MAPWALK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(MAPWALK_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
set(MAPWALK_MAN_WORK \"${packaging}/man\")" COMPONENT programs)
  install(SCRIPT cmake/manual_pages.cmake COMPONENT programs)
else()
  message(STATUS "help2man not found: the programs are installed without manual pages")
endif()

# The desktop's menu entry, with the icons drawn from the map (tools/mkicon),
# and the AppStream metadata that software centres show.
string(TIMESTAMP MAPWALK_RELEASE_DAY "%Y-%m-%d" UTC)
configure_file(packaging/mapwalk.metainfo.xml ${packaging}/mapwalk.metainfo.xml @ONLY)
install(FILES packaging/mapwalk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/mapwalk.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 192 512)
  set(icon ${CMAKE_BINARY_DIR}/art/icon-${size}.png)
  if(size EQUAL 32)
    set(icon ${CMAKE_BINARY_DIR}/art/favicon.png)
  endif()
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME mapwalk.png)
endforeach()

# Each package's documents: the copyright, the changelog (a Debian changelog
# of one entry: this version, dated by SOURCE_DATE_EPOCH where it is set), and
# what a user of the package reads.
string(TIMESTAMP release_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${packaging}/changelog
  "mapwalk (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Version ${PROJECT_VERSION}: see README.md.\n\n"
  " -- ${MAPWALK_MAINTAINER}  ${release_date}\n")
execute_process(COMMAND ${MAPWALK_GZIP} -9nf ${packaging}/changelog COMMAND_ERROR_IS_FATAL ANY)
foreach(part programs dev)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/mapwalk)
  if(part STREQUAL dev)
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/libv256-dev)
  endif()
  install(FILES packaging/copyright ${packaging}/changelog.gz DESTINATION ${doc} COMPONENT ${part})
endforeach()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mapwalk)
# The static libraries without their debugging sections, as Debian keeps
# them, where the install strips (cmake --install --strip, and CPack here).
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(lib v256 v256_platform v256_host)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/lib\${lib}.a\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()" COMPONENT dev)
install(FILES docs/reference.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libv256-dev COMPONENT dev)
install(DIRECTORY examples/template DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libv256-dev/examples COMPONENT dev)

# The packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT ${MAPWALK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE mapwalk)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME mapwalk)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "tile map walk on an emulated VGA PC of the 1990s
A small top-down map walk for the 320 x 200, 256-colour VGA screen, as a
DOS program of the 1990s would do it, running on an emulated PC of its own,
in a window or headless from a key script. A session can be recorded as an
animated GIF or as a key script that replays it exactly.
.
Beside mapwalk, the package holds the other programs built with it on the
same library (among them a picture show and a tool for PCX pictures), each
with its data files and manual page.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libv256-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libsdl2-dev, libpng-dev, libgif-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "V256 graphics library for 320 x 200, 256-colour programs (C++20)
The graphics library of mapwalk, for programs of one's own on the same
emulated VGA PC: pictures, palette, keyboard and the DOS services they
call, run in a window, headless or (built with emscripten) in a web page.
.
The package holds the headers, the static libraries, a CMake package
(find_package(mapwalk)), a pkg-config file (mapwalk), the reference and the
template of a first program.")
include(CPack)
