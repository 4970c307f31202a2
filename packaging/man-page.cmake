# Writes the manual page from what `kolvex --help` prints, so the page can
# never describe other options than the program has.
#
#   cmake -DKOLVEX=path/to/kolvex -DTEMPLATE=kolvex.1.in -DOUT=kolvex.1 -P man-page.cmake
#
# The help text is read as sections: a line "name: ..." at the left margin
# starts one ("usage:" becomes SYNOPSIS, any other name its own heading in
# capitals); every entry is a term, two or more spaces, and its
# description, which may go on in further lines indented past the term.
# A line of one column is a term when it starts with the program's name or
# an option, else a paragraph.
# OUT.gz is written next to OUT when gzip is there.
cmake_minimum_required(VERSION 3.22)

foreach(v KOLVEX TEMPLATE OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "man-page.cmake: -D${v}=... is missing")
  endif()
endforeach()

execute_process(COMMAND "${KOLVEX}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "man-page.cmake: ${KOLVEX} --help failed (${rc})")
endif()
execute_process(COMMAND "${KOLVEX}" --version OUTPUT_VARIABLE version_line RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT version_line MATCHES "([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "man-page.cmake: ${KOLVEX} --version printed '${version_line}'")
endif()
set(KOLVEX_VERSION "${CMAKE_MATCH_1}")
# The build date, or SOURCE_DATE_EPOCH's for a reproducible package.
string(TIMESTAMP KOLVEX_MAN_DATE "%Y-%m-%d" UTC)

# Text for roff: backslashes and hyphens escaped, no control character at
# the start of a line.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A term of the help text: the program name and options in bold, words in
# capitals (FILE, PATH, OUT.png) in italics, brackets and bars as they are.
# The styles are marked first and turned into roff fonts after escaping.
function(roff_term out term)
  set(edge "[][ |(){}]")
  string(REGEX REPLACE "(^|${edge})(--?[A-Za-z0-9][-A-Za-z0-9]*)" "\\1@B@\\2@R@" t "${term}")
  string(REGEX REPLACE "(^|${edge})([A-Z][A-Za-z0-9.]*)" "\\1@I@\\2@R@" t "${t}")
  string(REGEX REPLACE "^kolvex( |$)" "@B@kolvex@R@\\1" t "${t}")
  roff_text(t "${t}")
  string(REPLACE "@B@" "\\fB" t "${t}")
  string(REPLACE "@I@" "\\fI" t "${t}")
  string(REPLACE "@R@" "\\fR" t "${t}")
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

set(body "")
set(term "")
set(desc "")
macro(flush_entry)
  if(NOT term STREQUAL "" OR NOT desc STREQUAL "")
    roff_term(t "${term}")
    roff_text(d "${desc}")
    if(term STREQUAL "")
      string(APPEND body ".PP\n${d}\n")
    else()
      string(APPEND body ".TP\n${t}\n")
      if(NOT d STREQUAL "")
        string(APPEND body "${d}\n")
      endif()
    endif()
  endif()
  set(term "")
  set(desc "")
endmacro()

string(REGEX REPLACE "\n$" "" help "${help}")
# Lines as a list: protect the list separator first.
string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z][A-Za-z ]*):(.*)$")
    flush_entry()
    string(TOUPPER "${CMAKE_MATCH_1}" heading)
    if(heading STREQUAL "USAGE")
      set(heading "SYNOPSIS")
    endif()
    string(APPEND body ".SH ${heading}\n")
    set(rest "${CMAKE_MATCH_2}")
  else()
    set(rest "${line}")
  endif()
  string(REGEX REPLACE "[ \t]+$" "" rest "${rest}")
  if(rest STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^ +" "" stripped "${rest}")
  string(LENGTH "${rest}" n_rest)
  string(LENGTH "${stripped}" n_stripped)
  math(EXPR indent "${n_rest} - ${n_stripped}")
  # A line indented well past the terms, or one with no second column,
  # goes on with the description before it.
  if(NOT term STREQUAL "" AND indent GREATER 20)
    if(desc STREQUAL "")
      set(desc "${stripped}")
    else()
      string(APPEND desc " ${stripped}")
    endif()
    continue()
  endif()
  flush_entry()
  if(stripped MATCHES "^(.*[^ ])  +([^ ].*)$")
    set(term "${CMAKE_MATCH_1}")
    set(desc "${CMAKE_MATCH_2}")
  elseif(stripped MATCHES "^(-|\\[|kolvex( |$))")
    # A form or an option without a description of its own.
    set(term "${stripped}")
  else()
    # Prose: a paragraph of its own.
    set(desc "${stripped}")
  endif()
endforeach()
flush_entry()

set(KOLVEX_HELP_SECTIONS "${body}")
string(REGEX REPLACE "\n$" "" KOLVEX_HELP_SECTIONS "${KOLVEX_HELP_SECTIONS}")
configure_file("${TEMPLATE}" "${OUT}" @ONLY)

find_program(GZIP gzip)
if(GZIP)
  execute_process(COMMAND "${GZIP}" -9 -n -c "${OUT}" OUTPUT_FILE "${OUT}.gz" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "man-page.cmake: gzip failed")
  endif()
endif()
