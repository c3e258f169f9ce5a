# Makes WORK.1.gz, the man page of the program PROGRAM named NAME, with
# help2man: run at build time by cmake/man_pages.cmake as
#   cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DINCLUDE=... -DWORK=... \
#         -DHELP2MAN=... -DGZIP=... -P make_man_page.cmake
# help2man takes the synopsis only from a line starting "Usage:", and the
# programs write "usage:": it reads their texts through a stand-in named
# like the program, which prints them with that word capitalised.
foreach(option help version)
  execute_process(COMMAND ${PROGRAM} --${option} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --${option} ended with ${status}")
  endif()
  string(REGEX REPLACE "^usage:" "Usage:" text "${text}")
  file(WRITE ${WORK}/${option}.txt "${text}")
endforeach()
file(WRITE ${WORK}/${NAME}
     "#!/bin/sh\n"
     "case \"$1\" in --version) exec cat '${WORK}/version.txt';; *) exec cat '${WORK}/help.txt';; esac\n")
file(CHMOD ${WORK}/${NAME} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${HELP2MAN} --no-info --name=${SUMMARY} --include=${INCLUDE} --output=${WORK}/${NAME}.1
                        ${WORK}/${NAME}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man could not make the man page of ${NAME}")
endif()
# -n: no name or time stamp in the archive, so that the page is the same
# from build to build.
execute_process(COMMAND ${GZIP} -9n -c ${WORK}/${NAME}.1 OUTPUT_FILE ${WORK}.1.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the man page of ${NAME}")
endif()
