# SPDX-License-Identifier: MIT
# The manual page as installed: the source's title line names the tool
# without a version ("tunetab"); this puts the project's version there.
#   cmake -DIN=man/tunetab.1 -DOUT=tunetab.1 -DVERSION=1.2.3 -P man_page.cmake
foreach(variable IN ITEMS IN OUT VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "man_page.cmake: ${variable} is not set")
  endif()
endforeach()

file(READ "${IN}" page)
set(title "(\n\\.TH TUNETAB 1 \"[^\"\n]*\" )\"tunetab\"( \"User Commands\"\n)")
if(NOT page MATCHES "${title}")
  message(FATAL_ERROR "${IN}: no title line '.TH TUNETAB 1 \"DATE\" \"tunetab\" \"User Commands\"'")
endif()
string(REGEX REPLACE "${title}" "\\1\"tunetab ${VERSION}\"\\2" page "${page}")
file(WRITE "${OUT}" "${page}")
