# SPDX-License-Identifier: MIT
# The Windows half of the tests, included by tests/CMakeLists.txt when
# tunetab.exe is cross-built: the tests run under Wine in one prefix with one
# server for the whole run, GoogleTest is compiled for the target from
# Debian's googletest sources, and the tests of the arithmetic against GMP
# stay with the host build (the same sources are compiled for both).
set(tunetab_gmp_tests OFF)
find_program(TUNETAB_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_SOURCE_DIR}/wine_run ${TUNETAB_WINE} ${PROJECT_BINARY_DIR}/wineprefix)
# One Wine server, in a prepared prefix, for the whole run.
foreach(action start stop)
  add_test(NAME wine_server_${action}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine_run --${action} ${TUNETAB_WINE}
                   ${PROJECT_BINARY_DIR}/wineprefix)
endforeach()
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server TIMEOUT 300)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
set(tunetab_test_fixture FIXTURES_REQUIRED wine_server)
block()  # GoogleTest with its own warnings, never as errors
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL)
endblock()

# The tests of the Windows platform layer, its console, the manifest and the
# read-only directory under Wine: called after the tests of both hosts.
function(tunetab_windows_tests)
  tunetab_test(files_windows_test platform/files_windows_test.cpp platform/wide_windows_test.cpp
               platform/flush_windows_test.cpp scratch_dir.cpp)
  tunetab_test(main_windows_test platform/main_windows_test.cpp scratch_dir.cpp
               ${tunetab_child_process})
  # The program that holds a file open, as an editor or a scanner does.
  add_executable(hold_file platform/hold_file_windows.cpp)
  target_link_libraries(hold_file PRIVATE tunetab_warnings)
  add_dependencies(files_windows_test hold_file)
  target_compile_definitions(files_windows_test PRIVATE TUNETAB_HOLD_FILE="$<TARGET_FILE:hold_file>")
  # Its console is Wine's console of a pseudo-terminal: one CTest test.
  add_executable(console_windows_test platform/console_windows_test.cpp)
  target_link_libraries(console_windows_test PRIVATE tunetab_core GTest::gtest GTest::gtest_main)
  add_test(NAME console_windows_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine_run --terminal ${TUNETAB_WINE}
                   ${PROJECT_BINARY_DIR}/wineprefix $<TARGET_FILE:console_windows_test>)
  set_tests_properties(console_windows_test PROPERTIES TIMEOUT 300 ${tunetab_test_fixture})
  # The dialogue on Wine's console in a pseudo-terminal, driven from the host.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME console_wine_test
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wine_console_test
                   ${CMAKE_CURRENT_SOURCE_DIR}/wine_run ${TUNETAB_WINE}
                   ${PROJECT_BINARY_DIR}/wineprefix $<TARGET_FILE:tunetab>
                   ${PROJECT_SOURCE_DIR}/examples)
  set_tests_properties(console_wine_test PROPERTIES TIMEOUT 600 ${tunetab_test_fixture})
  # The manifest and the version resource, read back from the exe.
  add_test(NAME pe_resources_test
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pe_resources_test
                   $<TARGET_FILE:tunetab> ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/LICENSE)
  # A directory that refuses new files, and tables held by another program.
  add_test(NAME in_place_wine_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine_in_place_test
                   ${CMAKE_CURRENT_SOURCE_DIR}/wine_run ${TUNETAB_WINE}
                   ${PROJECT_BINARY_DIR}/wineprefix $<TARGET_FILE:tunetab> $<TARGET_FILE:hold_file>
                   ${PROJECT_SOURCE_DIR}/examples/180mhz)
  set_tests_properties(in_place_wine_test PROPERTIES TIMEOUT 120 ${tunetab_test_fixture})
endfunction()
