# SPDX-License-Identifier: MIT
# tunetab.exe: the UTF-16 entry point (wmain).
add_executable(tunetab src/platform/main_windows.cpp)
target_link_options(tunetab PRIVATE -municode)
