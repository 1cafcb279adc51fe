# SPDX-License-Identifier: MIT
# Installation (GNUInstallDirs), the Debian package (CPack DEB) and the
# tests of the installed tree.
include(GNUInstallDirs)

install(TARGETS tunetab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, cmake --install --strip) also drops the
# sections Debian's strip removes, as dh_strip does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tunetab>\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# Documents as Debian installs them: the manual page with the project's
# version, and README.md (over 4 kB) compressed with gzip -9n; the
# machine-readable copyright file made from LICENSE; the changelog made from
# CHANGELOG.md.
set(TUNETAB_MAINTAINER "tunetab developers <tunetab@tunetab.invalid>")
find_program(TUNETAB_GZIP gzip REQUIRED)
set(tunetab_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
set(tunetab_man ${tunetab_doc_dir}/tunetab.1)
set(tunetab_copyright ${tunetab_doc_dir}/copyright)
set(tunetab_changelog ${tunetab_doc_dir}/changelog)
set(tunetab_scripts ${PROJECT_SOURCE_DIR}/cmake)
add_custom_command(
  OUTPUT ${tunetab_man}.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/man/tunetab.1 -DOUT=${tunetab_man}
          -DVERSION=${PROJECT_VERSION} -P ${tunetab_scripts}/man_page.cmake
  COMMAND ${TUNETAB_GZIP} -9nf ${tunetab_man}
  DEPENDS ${PROJECT_SOURCE_DIR}/man/tunetab.1 ${tunetab_scripts}/man_page.cmake
  COMMENT "Manual page"
  VERBATIM)
add_custom_command(
  OUTPUT ${tunetab_doc_dir}/README.md.gz
  COMMAND ${TUNETAB_GZIP} -9nc ${PROJECT_SOURCE_DIR}/README.md > ${tunetab_doc_dir}/README.md.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Compressing README.md"
  VERBATIM)
add_custom_command(
  OUTPUT ${tunetab_copyright}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${tunetab_copyright}
          -P ${tunetab_scripts}/copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${tunetab_scripts}/copyright.cmake
  COMMENT "Copyright file"
  VERBATIM)
add_custom_command(
  OUTPUT ${tunetab_changelog}.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUT=${tunetab_changelog}
          -DMAINTAINER=${TUNETAB_MAINTAINER} -P ${tunetab_scripts}/changelog.cmake
  COMMAND ${TUNETAB_GZIP} -9nf ${tunetab_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${tunetab_scripts}/changelog.cmake
  COMMENT "Changelog"
  VERBATIM)
file(MAKE_DIRECTORY ${tunetab_doc_dir})
add_custom_target(tunetab_docs ALL
  DEPENDS ${tunetab_man}.gz ${tunetab_doc_dir}/README.md.gz ${tunetab_copyright}
          ${tunetab_changelog}.gz)
install(FILES ${tunetab_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${tunetab_doc_dir}/README.md.gz ${tunetab_copyright} ${tunetab_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
set(CPACK_PACKAGE_CONTACT "${TUNETAB_MAINTAINER}")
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
  # examples; the second builds the .deb, checks it with lintian and unpacks
  # it with dpkg -x. A sanitized build is not hardened (no _FORTIFY_SOURCE
  # without optimisation): lintian's hardening tags are then let pass.
  if(TUNETAB_SANITIZE)
    set(tunetab_build_kind sanitized)
  else()
    set(tunetab_build_kind hardened)
  endif()
  foreach(mode install deb)
    add_test(NAME package_${mode}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/package_test ${mode} ${PROJECT_BINARY_DIR}
                     ${PROJECT_VERSION} ${tunetab_build_kind})
  endforeach()
  set_tests_properties(package_install package_deb PROPERTIES TIMEOUT 120
                       RESOURCE_LOCK tunetab_build_tree)
  # The scripts that make the changelog, the copyright file and the manual
  # page, on the repository's files and on malformed ones.
  add_test(NAME doc_scripts COMMAND ${PROJECT_SOURCE_DIR}/tests/doc_scripts_test
                                    ${PROJECT_SOURCE_DIR})
endif()
