# Makes WORK.1.gz, the man page of the program PROGRAM named NAME, from its
# written page TEMPLATE: run at build time by cmake/man_pages.cmake as
#   cmake -DPROGRAM=... -DNAME=... -DTEMPLATE=... -DVERSION=... -DDATADIR=... \
#         -DWORK=... -DGZIP=... -P make_man_page.cmake
# A page may hold two marks that the program's own texts fill, so that the
# page and --help never drift apart: @SUBCOMMANDS@, a section per
# subcommand with what "NAME SUBCOMMAND --help" shows, and @EXIT_STATUS@,
# the exit status part of "NAME --help".

cmake_minimum_required(VERSION 3.20)

# Text shown as it is in roff's no-fill mode: backslashes and minus signs
# escaped, and no line taken for a request.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help ended with ${status}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The part of TEXT from FROM (included) to END (excluded), or to its end
# where END is empty or missing; without its trailing line feeds.
function(part_of text from end out)
  string(FIND "${text}" "${from}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} --help has no \"${from}\"")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  if(NOT end STREQUAL "")
    string(FIND "${text}" "${end}" stop)
    if(NOT stop EQUAL -1)
      string(SUBSTRING "${text}" 0 ${stop} text)
    endif()
  endif()
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${TEMPLATE} page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@DATADIR@" "${DATADIR}" page "${page}")
if(page MATCHES "@SUBCOMMANDS@|@EXIT_STATUS@")
  help_of(usage)
endif()
if(page MATCHES "@SUBCOMMANDS@")
  # Each subcommand's line in --help starts with two blanks and its name.
  part_of("${usage}" "Subcommands:\n" "\n\n" listed)
  string(REGEX MATCHALL "\n  [a-z]+" names "${listed}")
  set(sections "")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    help_of(help ${name})
    # Its own part: the options of every subcommand and the exit status
    # have sections of their own.
    part_of("${help}" "usage:" "\nOptions, before or after the subcommand:" help)
    as_roff("${help}" help)
    string(APPEND sections ".SS ${name}\n.nf\n${help}\n.fi\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" sections "${sections}")
  string(REPLACE "@SUBCOMMANDS@" "${sections}" page "${page}")
endif()
if(page MATCHES "@EXIT_STATUS@")
  part_of("${usage}" "Exit status:\n" "" status)
  string(REGEX REPLACE "^Exit status:\n" "" status "${status}")
  as_roff("${status}" status)
  string(REPLACE "@EXIT_STATUS@" "${status}" page "${page}")
endif()
file(WRITE ${WORK}/${NAME}.1 "${page}")
# -n: no name or time stamp in the archive, so that the page is the same
# from build to build.
execute_process(COMMAND ${GZIP} -9n -c ${WORK}/${NAME}.1 OUTPUT_FILE ${WORK}.1.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the man page of ${NAME}")
endif()
