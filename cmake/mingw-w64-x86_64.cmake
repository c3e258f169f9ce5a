# CMake toolchain file: Windows x86-64 console programs with Debian's
# mingw-w64 (posix threads variant), against the static dependencies that
# scripts/windows/build-dependencies.sh puts in $WIN_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)

if(NOT DEFINED ENV{WIN_DEPS})
  message(FATAL_ERROR "set WIN_DEPS to the prefix scripts/windows/build-dependencies.sh filled")
endif()
set(WIN_DEPS $ENV{WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH ${WIN_DEPS} /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (FindLibXml2 reads libxml-2.0.pc for -DLIBXML_STATIC) must see
# only the Windows .pc files.
set(ENV{PKG_CONFIG_LIBDIR} ${WIN_DEPS}/lib/pkgconfig:/usr/${TOOLCHAIN_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Static libraries only. The programs link with -static in CMakeLists.txt
# (add_link_options), where a CMAKE_EXE_LINKER_FLAGS given by a caller
# cannot replace it.
set(OPENSSL_USE_STATIC_LIBS ON)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# Tests and test discovery run under Wine, in the prefix WINEPREFIX names.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run)
