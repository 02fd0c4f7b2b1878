# Installation and packages. The man page and the packages take the project version from
# CMakeLists.txt, like the Windows version resource.
include(GNUInstallDirs)

set(CPACK_PACKAGE_CONTACT "dustpan developers <dev@dustpan.invalid>")

configure_file(docs/dustpan.1.in ${CMAKE_CURRENT_BINARY_DIR}/dustpan.1 @ONLY)

# The manual as plain text, for the packages that carry no man page: the Windows .zip, the Python
# wheels and the npm package. groff is looked for here and needed only when this is built.
find_program(GROFF_PROGRAM groff)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/manual.txt
  COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF_PROGRAM} -DINPUT=${CMAKE_CURRENT_BINARY_DIR}/dustpan.1
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/manual.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/render_manual.cmake
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dustpan.1 packaging/render_manual.cmake
  COMMENT "Rendering the manual as text"
  VERBATIM)

# Each package's README names only what that package holds: this one goes with the program.
set(DUSTPAN_README ${CMAKE_CURRENT_BINARY_DIR}/README.txt)

if(WIN32)
  # The .zip: dustpan.exe with the manual, the README and the licence beside it.
  add_custom_target(manual_text ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/manual.txt)
  set(DUSTPAN_PLATFORM_SENTENCE "This is the Windows program, over the shell's Recycle Bin.")
  set(DUSTPAN_FILES
"    bin/dustpan.exe   the program: a 64-bit console program for Windows 10 and later
    manual.txt        the manual: the list file, the status line, what every number means
    README.txt        this file
    LICENSE           the licence (MIT)")
  set(DUSTPAN_MANUAL "manual.txt, beside this file")
  configure_file(packaging/README.in ${DUSTPAN_README} @ONLY)
  install(FILES ${DUSTPAN_README} LICENSE ${CMAKE_CURRENT_BINARY_DIR}/manual.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  # Debian's layout, which the other packagers share: the man page and the changelog gzipped
  # without a timestamp, and a machine-readable copyright file made from LICENSE.
  find_program(GZIP_PROGRAM gzip REQUIRED)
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

  set(DUSTPAN_PLATFORM_SENTENCE
      "This is the Linux program, over the FreeDesktop.org trash that file managers, gio and trash-cli share.")
  set(DUSTPAN_FILES
"    bin/dustpan                      the program
    share/man/man1/dustpan.1.gz      the manual: man dustpan
    share/doc/dustpan/README         this file
    share/doc/dustpan/copyright      the copyright and the licence (MIT)
    share/doc/dustpan/LICENSE        the licence
    share/doc/dustpan/changelog.gz   what changed in each version

(under /usr for the .deb, under the folder it was unpacked or installed in otherwise)")
  set(DUSTPAN_MANUAL "man dustpan")
  configure_file(packaging/README.in ${DUSTPAN_README} @ONLY)

  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dustpan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${DUSTPAN_README} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)
  install(FILES LICENSE ${CMAKE_CURRENT_BINARY_DIR}/copyright
                ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR TGZ DEB)
endif()

# What the Python and npm packages carry besides the program: the manual as text and the list of
# the shell's numbers as JSON. The JSON is written by a small program of the build machine's,
# built from the same list as the C++ constants; a cross build has no such program, so the
# packages take both files from a native build.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(windows_codes_json EXCLUDE_FROM_ALL packaging/windows_codes_json.cpp)
  target_include_directories(windows_codes_json PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(windows_codes_json PRIVATE dustpan_warnings dustpan_lean)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/windows_codes.json
    COMMAND windows_codes_json ${CMAKE_CURRENT_BINARY_DIR}/windows_codes.json
    DEPENDS windows_codes_json
    COMMENT "Writing the list of the shell's numbers as JSON"
    VERBATIM)
  add_custom_target(caller_package_files
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/windows_codes.json ${CMAKE_CURRENT_BINARY_DIR}/manual.txt)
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
# The C++ runtime is linked in, so the C library is the only dependency; the glibc version it
# needs is the newest the built program refers to (2.36 for a build on Debian 12), which
# dpkg-shlibdeps reads from the program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
