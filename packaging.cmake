# Installation and packages. The man page and the packages take the project version from
# CMakeLists.txt, like the Windows version resource.
include(GNUInstallDirs)

set(CPACK_PACKAGE_CONTACT "dustpan developers <dev@dustpan.invalid>")

if(WIN32)
  # The .zip: dustpan.exe with the README and the licence beside it.
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  # Debian's layout, which the other packagers share: the man page and the changelog gzipped
  # without a timestamp, and a machine-readable copyright file made from LICENSE.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  configure_file(docs/dustpan.1.in ${CMAKE_CURRENT_BINARY_DIR}/dustpan.1 @ONLY)
  configure_file(packaging/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog COPYONLY)
  set(gzipped)
  foreach(file dustpan.1 changelog)
    add_custom_command(
      OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz
      COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${file}
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      COMMENT "Compressing ${file}"
      VERBATIM)
    list(APPEND gzipped ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz)
  endforeach()
  add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})

  file(READ LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license}")
  set(DUSTPAN_COPYRIGHT "${CMAKE_MATCH_1}")
  string(FIND "${license}" "Permission is hereby granted" body)
  string(SUBSTRING "${license}" ${body} -1 license)
  string(STRIP "${license}" license)
  # Every line of the licence text is indented by one space, and an empty line becomes " .".
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " DUSTPAN_LICENSE_TEXT " ${license}")
  configure_file(packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)

  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dustpan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE ${CMAKE_CURRENT_BINARY_DIR}/copyright
                ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_PACKAGE_NAME dustpan)
set(CPACK_PACKAGE_VENDOR "dustpan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 characters: the .deb shows each as one line of the extended description.
set(CPACK_PACKAGE_DESCRIPTION
    "dustpan moves the files and folders named in a list file to the trash, or
empties the trash, on behalf of another program, and reports one status line
and an exit status. On Linux it uses the FreeDesktop.org trash shared with file
managers, gio and trash-cli.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "dustpan-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The C++ runtime is linked in; renameat2 and statx need glibc 2.28.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.28)")
include(CPack)
