# SPDX-License-Identifier: MIT
# The Windows zip (CPack ZIP): tunetab.exe, README.txt, LICENSE.txt and the
# examples, every text file with CR LF line ends; and its test.
set(tunetab_crlf_dir ${PROJECT_BINARY_DIR}/crlf)

# Sources of the examples only: no dot files, nor what assembling the
# firmware leaves.
file(GLOB_RECURSE tunetab_examples RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/examples/*.txt ${PROJECT_SOURCE_DIR}/examples/*.inc
     ${PROJECT_SOURCE_DIR}/examples/*.asm)
set(tunetab_crlf_outputs)
foreach(text README.md LICENSE ${tunetab_examples})
  set(output ${tunetab_crlf_dir}/${text})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${text} -DOUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${text} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    VERBATIM)
  list(APPEND tunetab_crlf_outputs ${output})
endforeach()
add_custom_target(tunetab_crlf ALL DEPENDS ${tunetab_crlf_outputs})

install(TARGETS tunetab RUNTIME DESTINATION .)
install(FILES ${tunetab_crlf_dir}/README.md DESTINATION . RENAME README.txt)
install(FILES ${tunetab_crlf_dir}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(DIRECTORY ${tunetab_crlf_dir}/examples/ DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tunetab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tunetab-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
# cpack and cmake --install pack what is built, and build nothing: the
# package test runs while other tests run tunetab.exe and the test
# programs, which a relink would replace under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

if(TUNETAB_TESTS)
  # Builds the zip, checks its contents, and runs the packed tunetab.exe
  # under Wine on the packed examples and through the dialogue.
  add_test(NAME package_zip
           COMMAND ${PROJECT_SOURCE_DIR}/tests/zip_package_test ${PROJECT_BINARY_DIR}
                   ${CMAKE_OBJDUMP} ${PROJECT_SOURCE_DIR}/tests/wine_run ${TUNETAB_WINE}
                   ${PROJECT_BINARY_DIR}/wineprefix)
  # Its programs run under the test run's one Wine server, started first.
  set_tests_properties(package_zip PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED wine_server)
endif()
