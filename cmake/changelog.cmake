# SPDX-License-Identifier: MIT
# Converts CHANGELOG.md to a Debian changelog, the form the package installs:
#   cmake -DIN=CHANGELOG.md -DOUT=changelog -DMAINTAINER="name <address>" -P changelog.cmake
# An entry is headed "## VERSION (YYYY-MM-DD HH:MM UTC)" and holds "- " items,
# continued on lines indented by two blanks; text before the first entry is
# left out, and so is a first section "## Unreleased" (changes not yet in a
# release). Fails on any other line inside an entry.
foreach(variable IN ITEMS IN OUT MAINTAINER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "changelog.cmake: ${variable} is not set")
  endif()
endforeach()

file(STRINGS "${IN}" lines ENCODING UTF-8)
set(text "")
set(trailer "")
set(number 0)
set(unreleased FALSE)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line STREQUAL "## Unreleased" AND trailer STREQUAL "")
    set(unreleased TRUE)
  elseif(unreleased AND NOT line MATCHES "^## ")
    # Not released yet.
  elseif(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+) UTC\\)$")
    set(version "${CMAKE_MATCH_1}")
    set(unreleased FALSE)
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} UTC" OUTPUT_VARIABLE date
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${IN}:${number}: not a date: ${CMAKE_MATCH_2}")
    endif()
    string(APPEND text "${trailer}tunetab (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${IN}:${number}: expected \"## VERSION (YYYY-MM-DD HH:MM UTC)\"")
  elseif(trailer STREQUAL "")
    # Before the first entry: the file's own introduction.
  elseif(line MATCHES "^- (.+)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${IN}:${number}: expected a \"- \" item or its continuation")
  endif()
endforeach()
if(trailer STREQUAL "")
  message(FATAL_ERROR "${IN}: no entry")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUT}" "${text}${trailer}")
