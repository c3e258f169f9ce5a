# The resources of a Windows program: a version resource, so that Explorer
# and installers show its product, version and description, and an
# application manifest that makes it aware of long paths (over 260
# characters, where Windows has them enabled).
if(WIN32)
  enable_language(RC)
endif()

function(add_windows_resources name description)
  set(PROGRAM_NAME ${name})
  set(PROGRAM_DESCRIPTION "${description}")
  set(PROGRAM_MANIFEST ${PROJECT_SOURCE_DIR}/platform/windows/program.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/platform/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/resources/${name}.rc @ONLY)
  target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/resources/${name}.rc)
  # windres does not see the manifest as a dependency of the resource file.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/resources/${name}.rc PROPERTIES
                              OBJECT_DEPENDS ${PROGRAM_MANIFEST})
endfunction()
