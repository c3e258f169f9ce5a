# Writes THIRD-PARTY-NOTICES.txt for the Windows zip: the licence texts of
# what the statically linked programs hold besides their own code, and of
# the service's samples that the templates follow.
#
#   cmake -DWIN_DEPS=PREFIX -DSOURCE_DIR=DIR -DOUTPUT=FILE -P third_party_notices.cmake
#
# OpenSSL, curl, libxml2 and SQLite: the licence files that
# scripts/windows/build-dependencies.sh kept from the very source packages
# it built (PREFIX/share/licenses/PACKAGE/, with SOURCE naming the
# package's version). The rest comes from this machine's Debian packages
# that the build compiles or links in: their copyright files.

# Fetched and built: the folder under share/licenses, and what it is.
set(built_libraries
    "openssl|OpenSSL (libcrypto), under the Apache License 2.0"
    "curl|curl (libcurl)"
    "libxml2|libxml2"
    "sqlite3|SQLite, in the public domain")
# From Debian's packages: the package, and what the programs hold of it.
set(debian_libraries
    "libz-mingw-w64-dev|zlib"
    "nlohmann-json3-dev|nlohmann-json (JSON for Modern C++), compiled in from its headers"
    "mingw-w64-x86-64-dev|the MinGW-w64 runtime (its C runtime start-up and libraries, winpthreads)"
    "gcc-mingw-w64-base|the GCC runtime libraries (libgcc, libstdc++), under the GCC Runtime Library Exception")

set(rule "================================================================================")
set(text "Third-party notices\n\nThe Windows programs of invoice-report are linked statically: each .exe\nholds, besides the project's own code (LICENSE.txt), the libraries below.\nEach is under its own licence, whose text follows in full.\n\n")

function(append_section title)
  set(text "${text}${rule}\n${title}\n${rule}\n\n" PARENT_SCOPE)
endfunction()

function(append_file path label)  # the file's text under its label
  file(READ "${path}" content)
  set(text "${text}--- ${label} ---\n\n${content}\n" PARENT_SCOPE)
endfunction()

foreach(row IN LISTS built_libraries)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 package)
  list(GET row 1 title)
  set(dir "${WIN_DEPS}/share/licenses/${package}")
  if(NOT EXISTS "${dir}/SOURCE")
    message(FATAL_ERROR "${dir}/SOURCE is missing: the prefix ${WIN_DEPS} was built without its licence files; "
                        "run scripts/windows/build-dependencies.sh and use the prefix it prints")
  endif()
  file(STRINGS "${dir}/SOURCE" source LIMIT_COUNT 1)
  append_section("${title}\nBuilt from ${source}")
  file(GLOB files LIST_DIRECTORIES false "${dir}/*")
  list(SORT files)
  list(REMOVE_ITEM files "${dir}/SOURCE" "${dir}/debian-copyright")
  foreach(path IN LISTS files)
    get_filename_component(name "${path}" NAME)
    append_file("${path}" "${name}")
  endforeach()
  append_file("${dir}/debian-copyright" "debian/copyright")
endforeach()

foreach(row IN LISTS debian_libraries)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 package)
  list(GET row 1 title)
  set(copyright "/usr/share/doc/${package}/copyright")
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "${copyright} is missing: install the Debian package ${package}")
  endif()
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                  OUTPUT_VARIABLE version RESULT_VARIABLE failed)
  if(failed)
    set(version "")
  endif()
  append_section("${title}\nFrom the Debian 12 package ${package} ${version}")
  append_file("${copyright}" "${copyright}")
endforeach()

append_section("The service's request samples and schemas")
append_file("${SOURCE_DIR}/docs/licenses/online-invoice-service.txt" "the service's licence")

file(WRITE "${OUTPUT}" "${text}")
