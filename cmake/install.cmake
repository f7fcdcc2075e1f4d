# Manual pages, install rules and the Debian package. The installed programs
# use nothing of the build folder or the clone: they read and write only the
# user's current directory and the files named on their command line.
include(GNUInstallDirs)

# The manual pages, from their scdoc sources in man/; installed compressed,
# as Debian keeps them.
find_program(SCDOC_PROGRAM scdoc REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(ORIVEX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(compressed_pages)
foreach(program orivex oriprep oriconv)
  set(source ${CMAKE_SOURCE_DIR}/man/${program}.1.scd)
  set(page ${ORIVEX_MAN_DIR}/${program}.1)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORIVEX_MAN_DIR}
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2\" && \"$3\" -9nc \"$2\" > \"$2.gz\""
            ${SCDOC_PROGRAM} ${source} ${page} ${GZIP_PROGRAM}
    DEPENDS ${source}
    COMMENT "Manual page ${program}(1)"
    VERBATIM)
  list(APPEND compressed_pages ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})

install(TARGETS orivex oriprep oriconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# orivex serve carries on as this program, found from orivex's own folder.
install(TARGETS orivex-serve RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orivex)
# The figures' cairo module, which orivex and orivex-serve open from there.
install(TARGETS orivex-cairo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orivex)
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completions/orivex completions/oriconv
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES samples/BOTH.ORX samples/FOLD.ORX samples/LINEAT.ORX samples/SYMBOLS.ORX
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orivex/samples)
install(FILES README.md docs/ARCHITECTURE.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orivex)

# The Python package, where the interpreter looks for it under the prefix:
# Debian's own folder for /usr (lib/python3/dist-packages), else
# lib/pythonX.Y/ and the interpreter's folder name (dist-packages on Debian,
# site-packages elsewhere).
if(TARGET orivex_python)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND ORIVEX_PYTHON_PACKAGES_FOLDER STREQUAL "dist-packages")
    set(python_install_default lib/python3/dist-packages)
  else()
    set(python_install_default
        ${CMAKE_INSTALL_LIBDIR}/python${ORIVEX_PYTHON_VERSION}/${ORIVEX_PYTHON_PACKAGES_FOLDER})
  endif()
  set(ORIVEX_PYTHON_INSTALL_DIR ${python_install_default}
      CACHE STRING "Where the Python module is installed, relative to the prefix")
  # The package orivex: the native module and the Python files beside it.
  install(TARGETS orivex_python LIBRARY DESTINATION ${ORIVEX_PYTHON_INSTALL_DIR}/orivex)
  install(FILES ${ORIVEX_PYTHON_FILES} DESTINATION ${ORIVEX_PYTHON_INSTALL_DIR}/orivex)
  install(FILES docs/python.md docs/scale.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orivex)
endif()

# cpack -G DEB in the build folder: orivex_VERSION_ARCH.deb, its library
# dependencies found by dpkg-shlibdeps.
set(ORIVEX_PACKAGE_MAINTAINER "ORIVEX developers <orivex@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orivex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "orientation diagrams for structural geology (equal-area stereonets)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "ORIVEX plots lines and poles to planes in the Lambert equal-area projection\n"
       "(scatter, great circles, contoured densities) on the screen, an HP-GL\n"
       "plotter stream or a dot-matrix printer stream, interactively or with\n"
       "orivex plot, which also draws SVG, PDF and PNG figures. ORIPREP enters\n"
       ".ORX data files; ORICONV converts old .DTA files.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORIVEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The figures' text is set in DejaVu Sans, found through fontconfig at run
# time; the linked libraries' packages are appended by dpkg-shlibdeps. SDL2
# and SDL2_gfx are opened with dlopen, which dpkg-shlibdeps cannot see: their
# packages are named here, at the versions Debian's symbols files give for
# the functions the graphics screen calls.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-dejavu-core, libsdl2-2.0-0 (>= 2.0.12), libsdl2-gfx-1.0-0 (>= 1.0.0)")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "hp2xx, bash-completion, python3-numpy, python3-dask, python3-distributed, python3-pandas")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
