# The man page of each program: written in docs/man/NAME.1.in, with what
# the program's own --help says of each subcommand and of its exit status
# filled in at build time (one source for both), compressed as Debian
# installs them.
include(GNUInstallDirs)
find_program(GZIP gzip)

function(add_man_page name)
  set(template ${PROJECT_SOURCE_DIR}/docs/man/${name}.1.in)
  if(NOT GZIP OR NOT EXISTS ${template})
    return()
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
  file(MAKE_DIRECTORY ${work})
  add_custom_command(OUTPUT ${work}.1.gz
                     COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DNAME=${name}
                             -DTEMPLATE=${template} -DVERSION=${PROJECT_VERSION}
                             -DDATADIR=${CMAKE_INSTALL_FULL_DATADIR} -DWORK=${work} -DGZIP=${GZIP}
                             -P ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
                     DEPENDS ${name} ${template} ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
                     COMMENT "Man page of ${name}"
                     VERBATIM)
  add_custom_target(${name}-man-page ALL DEPENDS ${work}.1.gz)
  install(FILES ${work}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME ${name}.1.gz)
endfunction()
