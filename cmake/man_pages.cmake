# The man page of each program, made at build time by help2man from the
# program's own --help and --version (one source for both), compressed as
# Debian installs them. Where help2man is missing (it is not needed to
# build or test the programs) there are none; scripts/release.sh installs it.
include(GNUInstallDirs)
find_program(HELP2MAN help2man)
find_program(GZIP gzip)

function(add_man_page name description)
  if(NOT HELP2MAN OR NOT GZIP)
    return()
  endif()
  # help2man's name line reads best starting in lower case.
  string(SUBSTRING "${description}" 0 1 first)
  string(SUBSTRING "${description}" 1 -1 rest)
  string(TOLOWER "${first}" first)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
  # Where the packages put the templates and the documentation, and the
  # other programs.
  set(see_also)
  foreach(other IN LISTS SHIPPED_PROGRAMS)
    string(REGEX REPLACE "\\|.*" "" other "${other}")
    if(NOT other STREQUAL name)
      string(APPEND see_also ".BR ${other} (1)\n")
    endif()
  endforeach()
  # (A line of a help2man include file that starts with "/" would be read
  # as a pattern: the paths follow a roff command.)
  set(share ${CMAKE_INSTALL_FULL_DATADIR})
  # The program's page of the manual (invoice-results shares
  # invoice-report's).
  set(manual docs/invoice-report.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/docs/${name}.md)
    set(manual docs/${name}.md)
  endif()
  file(WRITE ${work}.h2m
       "[FILES]\n"
       ".TP\n.I ${share}/invoice-report/templates/\n"
       "the request templates and a sample invoice for interface 3.0, the one the live service takes\n"
       ".TP\n.I ${share}/invoice-report/templates-1.1/\n"
       "the same for interface 1.1\n"
       ".TP\n.I ${share}/doc/invoice-report/config.ini.example\n"
       "every key of config.ini, set for interface 3.0 and the service's test environment\n"
       "[SEE ALSO]\n"
       "${see_also}"
       ".PP\n.I ${share}/doc/invoice-report/${manual}\n")
  add_custom_command(OUTPUT ${work}.1.gz
                     COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DNAME=${name}
                             "-DSUMMARY=${first}${rest}" -DINCLUDE=${work}.h2m -DWORK=${work}
                             -DHELP2MAN=${HELP2MAN} -DGZIP=${GZIP}
                             -P ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
                     DEPENDS ${name} ${work}.h2m ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
                     COMMENT "Man page of ${name}"
                     VERBATIM)
  add_custom_target(${name}-man-page ALL DEPENDS ${work}.1.gz)
  install(FILES ${work}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME ${name}.1.gz)
endfunction()
