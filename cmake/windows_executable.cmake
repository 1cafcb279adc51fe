# SPDX-License-Identifier: MIT
# tunetab.exe: the UTF-16 entry point (wmain), an application manifest
# (long paths, UTF-8 as the active code page, the supported Windows
# versions) and a version resource from the project's version and the
# copyright line of LICENSE.
enable_language(RC)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE tunetab_copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT tunetab_copyright)
  message(FATAL_ERROR "LICENSE: no copyright line")
endif()
string(REGEX REPLACE "^Copyright \\(c\\) [-0-9, ]+" "" tunetab_copyright_holder "${tunetab_copyright}")
set(tunetab_resource_dir ${PROJECT_BINARY_DIR}/resource)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_manifest.xml.in
               ${tunetab_resource_dir}/tunetab.exe.manifest @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resource.rc.in
               ${tunetab_resource_dir}/tunetab.rc @ONLY)

add_executable(tunetab src/main_windows.cpp ${tunetab_resource_dir}/tunetab.rc)
set_source_files_properties(${tunetab_resource_dir}/tunetab.rc PROPERTIES
  OBJECT_DEPENDS ${tunetab_resource_dir}/tunetab.exe.manifest)
target_link_options(tunetab PRIVATE -municode)
