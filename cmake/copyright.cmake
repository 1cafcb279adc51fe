# SPDX-License-Identifier: MIT
# Writes Debian's machine-readable copyright file from LICENSE:
#   cmake -DIN=LICENSE -DOUT=copyright -P copyright.cmake
# LICENSE is the MIT licence: a title, the "Copyright (c) YEARS HOLDER" line,
# then the licence text, which becomes the text of the "Expat" licence.
foreach(variable IN ITEMS IN OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "copyright.cmake: ${variable} is not set")
  endif()
endforeach()

file(READ "${IN}" licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "${IN}: expected \"MIT License\", a copyright line and the licence text")
endif()
set(holders "${CMAKE_MATCH_1}")
set(text "${CMAKE_MATCH_2}")
# Continuation lines: one leading blank, an empty line as " .".
string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
string(REGEX REPLACE "\n" "\n " text "${text}")
file(WRITE "${OUT}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tunetab

Files: *
Copyright: ${holders}
License: Expat
 ${text}
")
