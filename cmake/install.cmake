# SPDX-License-Identifier: MIT
# Installation (GNUInstallDirs), the Debian package (CPack DEB) and the
# tests of the installed tree.
include(GNUInstallDirs)

install(TARGETS tunetab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, compressed as Debian installs them.
find_program(TUNETAB_GZIP gzip)
if(TUNETAB_GZIP)
  set(tunetab_man ${CMAKE_CURRENT_BINARY_DIR}/tunetab.1.gz)
  add_custom_command(
    OUTPUT ${tunetab_man}
    COMMAND ${TUNETAB_GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/tunetab.1 > ${tunetab_man}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/tunetab.1
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(tunetab_man ALL DEPENDS ${tunetab_man})
else()
  set(tunetab_man ${PROJECT_SOURCE_DIR}/man/tunetab.1)
endif()
install(FILES ${tunetab_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Sources only: no dot files, nor what assembling the firmware leaves.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN ".*" EXCLUDE PATTERN "*.cod" EXCLUDE PATTERN "*.lst" EXCLUDE
        PATTERN "*.hex" EXCLUDE PATTERN "*.o" EXCLUDE)

# Bash completion of the options, where bash-completion looks for it.
install(FILES completions/tunetab
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tunetab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "tunetab developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
    "Computes the 32-bit tuning words of a direct digital synthesis chip for an\n"
    "intermediate frequency and a list of step frequencies, and writes them as\n"
    "two assembler include files of retlw tables for PIC16F8x firmware.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
include(CPack)

if(TUNETAB_TESTS)
  # Installs into a temporary root and runs the installed binary on the
  # examples; the second builds the .deb and unpacks it with dpkg -x.
  add_test(NAME package_install
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package_test install ${PROJECT_BINARY_DIR})
  add_test(NAME package_deb
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package_test deb ${PROJECT_BINARY_DIR})
  set_tests_properties(package_install package_deb PROPERTIES TIMEOUT 120
                       RESOURCE_LOCK tunetab_build_tree)
endif()
