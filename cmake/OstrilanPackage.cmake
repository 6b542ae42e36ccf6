# Install rules of the command-line tool and its Debian package (Linux builds only).
if(WIN32)
  return()
endif()

include(GNUInstallDirs)

# The page's date is the commit's in a release (string(TIMESTAMP) follows SOURCE_DATE_EPOCH).
string(TIMESTAMP OSTRILAN_MAN_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/docs/ostrilan.1 ${CMAKE_BINARY_DIR}/ostrilan.1 @ONLY)
# gzip -n: no name and no time in the header, so the page is the same on every build.
set(_man_page ${CMAKE_BINARY_DIR}/ostrilan.1.gz)
add_custom_command(OUTPUT ${_man_page}
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${CMAKE_BINARY_DIR}/ostrilan.1 ${_man_page}
  DEPENDS ${CMAKE_BINARY_DIR}/ostrilan.1
  VERBATIM)
add_custom_target(ostrilan_man_page ALL DEPENDS ${_man_page})

install(TARGETS ostrilan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/ostrilan.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ostrilan)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ostrilan)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrilan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Ostrilan)
string(REGEX REPLACE "^www\\.|:[0-9]+$" "" _mail_host "${OSTRILAN_WEB_HOST}")
set(CPACK_PACKAGE_CONTACT "Ostrilan <support@${_mail_host}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt and decrypt files in place with a password")
set(CPACK_PACKAGE_DESCRIPTION "The command-line tool of Ostrilan (大文件加密). It encrypts files\n\
below 30485760 bytes whole and only the head of larger ones, in the same\n\
format as the Windows program, so either opens the other's files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://${OSTRILAN_WEB_HOST}/help/Ostrilan.html")
# The dependencies are the shared libraries the tool links, as dpkg-shlibdeps finds them, and
# libgcrypt, which the strong container loads when it is first used.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgcrypt20 (>= 1.10.0)")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
