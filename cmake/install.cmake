# What `cmake --install` puts in place, and the packages cpack makes from it: the Debian
# package on Linux, a zip archive on Windows. Included after every program target.
include(GNUInstallDirs)

# Every program that this build makes; vorn is among them once its target exists.
set(VORN_PROGRAMS)
foreach(program vorn vorncom vorndec)
  if(TARGET ${program})
    list(APPEND VORN_PROGRAMS ${program})
  endif()
endforeach()

set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VENDOR "The vorn developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "convert BBS display files between source and compiled form")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE ${VORN_LICENSE})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # One folder, as a Windows user unpacks it: the programs, the VGA font that HTML
  # pages embed (found next to vorn.exe) with its licence, and the documents.
  install(TARGETS ${VORN_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md
    DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(VORN_FONT_FILE /usr/share/fonts/pc/Px_IBM_VGA8.ttf CACHE FILEPATH
    "The VGA font for the Windows archive (Debian package fonts-pc)")
  set(VORN_FONT_LICENSE /usr/share/doc/fonts-pc/copyright CACHE FILEPATH
    "The terms of VORN_FONT_FILE, shipped beside it")
  if(EXISTS ${VORN_FONT_FILE} AND EXISTS ${VORN_FONT_LICENSE})
    install(FILES ${VORN_FONT_FILE} DESTINATION . RENAME Px_IBM_VGA8.ttf)
    install(FILES ${VORN_FONT_LICENSE} DESTINATION . RENAME Px_IBM_VGA8-LICENSE.txt)
  else()
    message(WARNING "No VGA font at ${VORN_FONT_FILE} with its terms at "
      "${VORN_FONT_LICENSE}: the archive will not hold it (Debian: sudo apt-get install "
      "fonts-pc).")
  endif()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vorn-${VORN_VERSION_TEXT}-win64)
  include(CPack)
  return()
endif()

install(TARGETS ${VORN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# gzip -9n, as Debian wants them (-n keeps the name and time out of the archive, so the
# bytes do not depend on the build). Without gzip files are installed as they are.
find_program(VORN_GZIP gzip)
set(VORN_MADE_FILES)
function(vorn_gzipped source compressed result)
  if(VORN_GZIP)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
      COMMAND ${VORN_GZIP} -9nc ${source} > ${compressed}
      DEPENDS ${source}
      VERBATIM)
    set(VORN_MADE_FILES ${VORN_MADE_FILES} ${compressed} PARENT_SCOPE)
    set(${result} ${compressed} PARENT_SCOPE)
  else()
    set(${result} ${source} PARENT_SCOPE)
  endif()
endfunction()

# The manual pages: every man/NAME.SECTION file, picked up as pages are added, with the
# project's version put in the title line.
file(GLOB VORN_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(source IN LISTS VORN_MAN_PAGES)
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${page})
  set(versioned ${PROJECT_BINARY_DIR}/packaging/${page})
  add_custom_command(OUTPUT ${versioned}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${versioned}
            -DVERSION=${VORN_VERSION_TEXT} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    VERBATIM)
  vorn_gzipped(${versioned} ${versioned}.gz installed)
  list(APPEND VORN_MADE_FILES ${versioned})
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# Shell completions, one file per command: completions/bash/COMMAND,
# completions/zsh/_COMMAND, completions/fish/COMMAND.fish.
set(VORN_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  CACHE STRING "Where bash completions are installed, under the prefix")
set(VORN_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
  CACHE STRING "Where zsh completions are installed, under the prefix")
set(VORN_FISH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
  CACHE STRING "Where fish completions are installed, under the prefix")
foreach(shell bash zsh fish)
  file(GLOB scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/completions/${shell}/*)
  string(TOUPPER ${shell} upper)
  if(scripts)
    install(FILES ${scripts} DESTINATION ${VORN_${upper}_COMPLETION_DIR})
  endif()
endforeach()

# The Debian package "vorn". Its version is the project's, with the stage after a tilde.
set(VORN_DEBIAN_MAINTAINER "The vorn developers <maintainers@vorn.invalid>" CACHE STRING
  "Maintainer of the Debian package: NAME <ADDRESS>")
set(CPACK_PACKAGE_CONTACT "${VORN_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORN_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_VERSION ${VORN_DEBIAN_VERSION})
set(CPACK_PACKAGE_VERSION ${VORN_DEBIAN_VERSION})

# Documents in /usr/share/doc/vorn: the terms in Debian's machine-readable form, and a
# changelog in Debian's format. A native version (no Debian revision) names it
# changelog.gz.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
  ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
vorn_gzipped(${PROJECT_BINARY_DIR}/packaging/changelog
  ${PROJECT_BINARY_DIR}/packaging/changelog.gz changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(vorn_packaging_files ALL DEPENDS ${VORN_MADE_FILES})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# HTML pages embed the VGA font of fonts-pc when it is installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-pc)
set(VORN_DEBIAN_DESCRIPTION
  "Display files of a Vornhost bulletin board come in two forms. The compiled\n\
form is what the host shows its callers: text with control bytes, ^F and ^K\n\
codes that the host fills in with caller data, and ANSI escape sequences for\n\
colours and cursor moves. The source form is what a sysop edits, with\n\
bracketed keywords such as [PAUSE], [USERNAME] and [RED].\n\
\n\
vorncom compiles a source file and vorndec turns a compiled file back into\n\
source, each with its classic console dialogue.")
if(TARGET vorn)
  string(APPEND VORN_DEBIAN_DESCRIPTION "\n\
vorn shows a display file as a caller's terminal shows it, as text, as an\n\
HTML page or as a PNG image, and compiles, decompiles or checks many files at\n\
once for scripts.")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${VORN_DEBIAN_DESCRIPTION}")
# The package depends on the libraries the programs link, as dpkg-shlibdeps finds
# them; without it, on the C and C++ runtime by name.
find_program(VORN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VORN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  if(ZLIB_FOUND)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", zlib1g")
  endif()
endif()
include(CPack)
