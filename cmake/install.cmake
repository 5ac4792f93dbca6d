# Installation of the programs and their manual pages, and the Debian package.
include(GNUInstallDirs)
install(TARGETS vorncom vorndec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go in compressed with gzip -9n, as Debian wants them (-n keeps the
# name and time out of the archive, so the bytes do not depend on the build).
# Without gzip they are installed as they are; man reads both.
set(VORN_MAN_PAGES vorncom.1 vorndec.1)
find_program(VORN_GZIP gzip)
foreach(page IN LISTS VORN_MAN_PAGES)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  if(VORN_GZIP)
    set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${VORN_GZIP} -9nc ${source} > ${compressed}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND VORN_INSTALLED_PAGES ${compressed})
  else()
    list(APPEND VORN_INSTALLED_PAGES ${source})
  endif()
endforeach()
add_custom_target(vorn_man_pages ALL DEPENDS ${VORN_INSTALLED_PAGES})
install(FILES ${VORN_INSTALLED_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB builds the package "vorn" from the same install rules.
set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vorn developers")
set(CPACK_PACKAGE_CONTACT "The vorn developers <vorn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "convert Vornhost bulletin-board display files between compiled and source form")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "vorncom compiles the source form of a display file, with bracketed keywords such\n\
as [PAUSE], [USERNAME] and [RED], into the compiled form that the host shows:\n\
control bytes, ^F and ^K codes and ANSI escape sequences. vorndec turns a\n\
compiled file back into its source form.")
# The package depends on the libraries the programs link, as dpkg-shlibdeps finds
# them; without it, on the C and C++ runtime by name.
find_program(VORN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VORN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
