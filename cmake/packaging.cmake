# Installation, and the packages that scripts/release.sh makes: a Debian
# package on Linux, a zip on Windows (one folder, invoice-report-VERSION). Both are laid out for the live
# service, which takes only interface 3.0: templates/ holds the 3.0
# templates and sample invoice, templates-1.1/ the 1.1 ones, and
# config.ini.example sets INTERFACE=3.0. The programs' own default and the
# repository's templates/ stay 1.1.
include(GNUInstallDirs)

# The packaged config.ini.example: the repository's, with the interface and
# the service address explained for a user of the live service.
set(packaged_config ${CMAKE_CURRENT_BINARY_DIR}/packaged/config.ini.example)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/config.ini.example)
file(READ ${PROJECT_SOURCE_DIR}/config.ini.example config_text)
# Each block is replaced whole (its text has semicolons: no CMake list).
function(replace_in_config old new)
  string(FIND "${config_text}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "config.ini.example no longer has the lines the packaged copy replaces:\n${old}")
  endif()
  string(REPLACE "${old}" "${new}" config_text "${config_text}")
  set(config_text "${config_text}" PARENT_SCOPE)
endfunction()
replace_in_config([[
; The service's base address. The test environment:
URL=https://api-test.onlineszamla.nav.gov.hu
; Production: URL=https://api.onlineszamla.nav.gov.hu
]] [[
; The service's base address: its test environment, for a technical user
; of the test portal. To report to production (real reports), register a
; technical user on the production portal, put its credentials above and
; use this address instead: URL=https://api.onlineszamla.nav.gov.hu
URL=https://api-test.onlineszamla.nav.gov.hu
]])
replace_in_config([[
; The service's interface: 1.1 (the default) or 3.0, the only one the live
; service takes. With 3.0, use the templates of templates-3.0/.
INTERFACE=
]] [[
; The service's interface: 3.0, the only one the live service takes, with
; the templates in templates/. For 1.1 (the default when this is empty),
; use the templates of templates-1.1/ instead.
INTERFACE=3.0
]])
if(WIN32)
  # The Windows programs' users keep it private with its properties or
  # icacls, write paths with backslashes and run the .exe files.
  replace_in_config([[
; It holds your technical user's credentials: keep it readable by you only
; (chmod 600 config.ini).
]] [[
; It holds your technical user's credentials: keep it readable by you only
; (Properties, Security, or icacls config.ini /inheritance:r /grant:r "%USERNAME%":F).
]])
  string(REPLACE "templates/" [[templates\]] config_text "${config_text}")
  string(REPLACE "templates-1.1/" [[templates-1.1\]] config_text "${config_text}")
  string(REPLACE "invoice-service validate" "invoice-service.exe validate" config_text "${config_text}")
  string(REPLACE "twice. invoice-service\n" "twice. invoice-service.exe\n" config_text "${config_text}")
endif()
file(WRITE ${packaged_config} "${config_text}")

# A page of the documentation as the .deb holds it: the blocks between
# "<!-- not in the .deb -->" and "<!-- end not in the .deb -->" left out,
# and those in "<!-- in the .deb only" ... "-->" shown; installed into
# destination.
function(packaged_page source destination)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  foreach(block "<!-- not in the .deb -->\n|<!-- end not in the .deb -->\n|drop"
                "<!-- in the .deb only\n|-->\n|keep")
    string(REPLACE "|" ";" block "${block}")
    list(GET block 0 opening)
    list(GET block 1 closing)
    list(GET block 2 what)
    string(LENGTH "${opening}" opening_length)
    string(LENGTH "${closing}" closing_length)
    while(TRUE)
      string(FIND "${text}" "${opening}" at)
      if(at EQUAL -1)
        break()
      endif()
      math(EXPR inside "${at} + ${opening_length}")
      string(SUBSTRING "${text}" 0 ${at} before)
      string(SUBSTRING "${text}" ${inside} -1 rest)
      string(FIND "${rest}" "${closing}" end)
      if(end EQUAL -1)
        message(FATAL_ERROR "${source}: \"${opening}\" without its end")
      endif()
      string(SUBSTRING "${rest}" 0 ${end} kept)
      math(EXPR after "${end} + ${closing_length}")
      string(SUBSTRING "${rest}" ${after} -1 rest)
      if(what STREQUAL "drop")
        set(kept "")
      endif()
      set(text "${before}${kept}${rest}")
    endwhile()
  endforeach()
  string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
  set(packaged ${CMAKE_CURRENT_BINARY_DIR}/packaged/${source})
  file(WRITE ${packaged} "${text}")
  install(FILES ${packaged} DESTINATION ${destination})
endfunction()

if(WIN32)
  set(program_dir .)
  set(data_dir .)
  set(doc_dir .)
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  set(data_dir ${CMAKE_INSTALL_DATADIR}/invoice-report)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/invoice-report)
endif()
install(TARGETS ${SHIPPED_PROGRAM_NAMES} RUNTIME DESTINATION ${program_dir})
install(DIRECTORY templates-3.0/ DESTINATION ${data_dir}/templates)
install(DIRECTORY templates/ DESTINATION ${data_dir}/templates-1.1)
install(FILES ${packaged_config} DESTINATION ${doc_dir})
# The service's schema, built into invoice-service validate, is MIT-licensed.
install(FILES validation/schema-3.0/LICENCE.md DESTINATION ${doc_dir} RENAME schema-3.0-LICENCE.md)
if(WIN32)
  # The zip unpacks into one folder, which the README names.
  configure_file(docs/windows/README.txt ${CMAKE_CURRENT_BINARY_DIR}/packaged/README.txt @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaged/README.txt DESTINATION ${doc_dir})
  # The project's licence, and the notices of what the static programs hold,
  # made from the licence files of the source packages that WIN_DEPS was
  # built from and of this machine's toolchain packages.
  install(FILES LICENSE DESTINATION ${doc_dir} RENAME LICENSE.txt)
  set(notices ${CMAKE_CURRENT_BINARY_DIR}/packaged/THIRD-PARTY-NOTICES.txt)
  file(GLOB built_licences CONFIGURE_DEPENDS ${WIN_DEPS}/share/licenses/*/*)
  add_custom_command(OUTPUT ${notices}
                     COMMAND ${CMAKE_COMMAND} -DWIN_DEPS=${WIN_DEPS} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                             -DOUTPUT=${notices} -P ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake ${built_licences}
                             ${PROJECT_SOURCE_DIR}/docs/licenses/online-invoice-service.txt
                     VERBATIM)
  add_custom_target(third-party-notices ALL DEPENDS ${notices})
  install(FILES ${notices} DESTINATION ${doc_dir})
else()
  # The README and the manual's pages for the programs' users, laid out as
  # in the source so that the README's links hold, each as the .deb holds
  # it: what names files of the source tree left out.
  packaged_page(README.md ${doc_dir})
  foreach(page invoice-report invoice-service troubleshooting)
    packaged_page(docs/${page}.md ${doc_dir}/docs)
  endforeach()
  # Debian's own: the copyright file and, for a package made by its own
  # authors, a changelog.
  install(FILES docs/debian/copyright DESTINATION ${doc_dir})
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaged/changelog
       "invoice-report (${PROJECT_VERSION}) stable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}; README.md says what it does.\n\n"
       " -- invoice-report developers <invoice-report@example.com>  ${changelog_date}\n")
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaged/changelog.gz
                     COMMAND gzip -9n -c ${CMAKE_CURRENT_BINARY_DIR}/packaged/changelog
                             > ${CMAKE_CURRENT_BINARY_DIR}/packaged/changelog.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaged/changelog)
  add_custom_target(debian-changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaged/changelog.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaged/changelog.gz DESTINATION ${doc_dir})
endif()

set(CPACK_PACKAGE_NAME invoice-report)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reports an invoice to the Hungarian tax authority's Online Invoice service")
set(CPACK_PACKAGE_CONTACT "invoice-report developers <invoice-report@example.com>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
# The packed programs are stripped here, not by linker flags: a flag given
# in CMAKE_EXE_LINKER_FLAGS replaces the ones the build needs.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "invoice-report-${PROJECT_VERSION}-windows-x86_64")
  # Every file under one folder, invoice-report-VERSION/ (the MSI installs
  # the tree itself, not the zip's layout).
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/invoice-report-${PROJECT_VERSION}")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  list(JOIN SHIPPED_PROGRAM_NAMES ", " programs)
  # The extended description; CPack puts the summary above it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reports invoices to the Online Invoice service (interface 3.0 or 1.1)
from a working directory, records the service's answers in Output.ini and
shows them. The templates for the live service are in
/usr/share/invoice-report/templates/.
.
Programs: ${programs}.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
