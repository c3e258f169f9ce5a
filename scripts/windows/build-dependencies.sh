#!/usr/bin/env bash
# Builds what the Windows x86-64 programs link, as static libraries, from
# Debian 12's own source packages at the versions pinned here: OpenSSL
# (libcrypto), curl (Schannel, HTTP only, no CA bundle compiled in),
# libxml2 (no iconv) and SQLite (the amalgamation, made from the source
# tree on this machine); GoogleTest from Debian's googletest sources. Zlib
# comes from libz-mingw-w64-dev. Run as root on Debian 12.
#
#   scripts/windows/build-dependencies.sh     prints the prefix it filled
#
# The result is kept in $WIN_CACHE (default /var/cache/invoice-report),
# in a folder named after the pinned versions, and reused when complete.
# Runs may overlap (two test runs on one machine): one builds, holding the
# lock file windows-deps.lock in the cache, in a private folder of its own
# there, and moves the finished prefix into place in one rename; the others
# wait for the lock, say so, and reuse it. A complete prefix never changes.
#
# The licence files of the source packages built are kept in the prefix,
# share/licenses/PACKAGE/, for the notices that the packages carry.
#
# INVOICE_REPORT_DEPENDENCY_BUILD_STAND_IN, for the tests of this script
# only: a command run as `COMMAND STAGED_PREFIX BUILD_DIR` in place of
# installing the toolchain, fetching the sources and building them, so
# that the locking and the rename are shown without building OpenSSL.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
JOBS=${JOBS:-$(nproc)}
HOST=x86_64-w64-mingw32
STAND_IN=${INVOICE_REPORT_DEPENDENCY_BUILD_STAND_IN:-}

OPENSSL_VERSION=3.0.20-1~deb12u2
CURL_VERSION=7.88.1-10+deb12u15
LIBXML2_VERSION=2.9.14+dfsg-1.3~deb12u6
SQLITE3_VERSION=3.40.1-2+deb12u2
RECIPE=3  # raise when the build options below, or what the prefix holds, change
DEBSRC=/etc/apt/sources.list.d/zz-invoice-report-deb-src

CACHE_ROOT=${WIN_CACHE:-/var/cache/invoice-report}
cache_paths() {  # the cache folder for the versions to build
  local key="openssl-$OPENSSL_VERSION.curl-$CURL_VERSION.libxml2-$LIBXML2_VERSION.sqlite3-$SQLITE3_VERSION"
  key+=".recipe-$RECIPE"
  key=${key//[~+]/_}
  CACHE=$CACHE_ROOT/windows-deps-$key
  PREFIX=$CACHE/$HOST
}
cache_paths
SOURCES=$CACHE_ROOT/sources  # source packages, named by version
LOCK=$CACHE_ROOT/windows-deps.lock
WORK_PATTERN=windows-deps-work.  # the private folders of builds, in $CACHE_ROOT

log() { echo "build-dependencies: $*" >&2; }

install_toolchain() {
  local packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
                  wine wine64 dpkg-dev cmake ninja-build pkg-config make perl xz-utils googletest zip
                  nlohmann-json3-dev tcl)
  "$ROOT/scripts/install-packages.sh" "${packages[@]}" 9>&-
}

reuse() {  # prints the complete prefix and ends the run
  [[ -n $STAND_IN ]] || install_toolchain
  echo "$PREFIX"
  exit 0
}

[[ -f $PREFIX/.complete ]] && reuse

# One build at a time in this cache: the lock is released when the run ends,
# however it ends (the commands it starts do not inherit it, so that none
# left running holds it).
mkdir -p "$CACHE_ROOT"
exec 9>>"$LOCK"
if ! flock -n 9; then
  log "waiting for another build of the Windows dependencies to finish (lock $LOCK)"
  flock 9
  log "the other build has finished"
fi
[[ -f $PREFIX/.complete ]] && reuse
# No other build runs here now: a private folder left is one of a run that
# failed or was killed (kept for its logs until now).
rm -rf "$CACHE_ROOT/$WORK_PATTERN"*

# deb-src entries only while the sources are looked up and fetched: the
# machine's own archives and keyring, so that apt-get source checks the
# packages' signatures. Both forms of apt's source lists are read.
add_source_entries() {
  trap remove_source_entries EXIT
  local lists=() one_line=()
  for f in /etc/apt/sources.list.d/*.sources; do [[ -f $f ]] && lists+=("$f"); done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [[ -f $f ]] && one_line+=("$f"); done
  if ((${#lists[@]})); then
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types: deb(\n|$)/ {sub(/Types: deb/, "Types: deb-src"); print}' \
      "${lists[@]}" >"$DEBSRC.sources"
  fi
  if ((${#one_line[@]})); then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "${one_line[@]}" >"$DEBSRC.list"
  fi
  apt-get update -qq
}

remove_source_entries() {
  rm -f "$DEBSRC.sources" "$DEBSRC.list"
  apt-get update -qq || true
}

newest_first() {  # newest_first VERSION...: one a line, newest first
  local rest=("$@") best i
  while ((${#rest[@]})); do
    best=0
    for i in "${!rest[@]}"; do
      if dpkg --compare-versions "${rest[i]}" gt "${rest[best]}"; then best=$i; fi
    done
    echo "${rest[best]}"
    unset 'rest[best]'
    rest=("${rest[@]}")
  done
}

# Fetches a source package into $SOURCES (files already there and intact
# are kept) and prints its version: the pinned one, or, when the archive
# no longer carries it (a point release or a security update replaced it),
# the newest that can be fetched, so that a fresh machine still builds;
# the warning asks for a new pin.
fetch_source() {  # fetch_source PACKAGE PINNED
  local name=$1 pinned=$2 listed candidates=() v
  listed=$(apt-cache showsrc --only-source "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  if grep -qxF -- "$pinned" <<<"$listed"; then candidates+=("$pinned"); fi
  mapfile -t -O ${#candidates[@]} candidates < <(newest_first $(grep -vxF -- "$pinned" <<<"$listed" || true))
  for v in "${candidates[@]}"; do
    if (cd "$SOURCES" && apt-get source --download-only -qq "$name=$v" >&2); then
      [[ $v == "$pinned" ]] || log "warning: $name $pinned cannot be fetched from the archive; building $v instead (update the pin)"
      echo "$v"
      return
    fi
  done
  log "no source package of $name could be fetched"
  exit 1
}

run() {  # run NAME COMMAND...: logs to $BUILD/NAME.log
  local name=$1; shift
  local start=$SECONDS
  if ! "$@" >"$BUILD/$name.log" 2>&1 9>&-; then
    log "$name failed (see $BUILD/$name.log)"
    tail -30 "$BUILD/$name.log" >&2
    exit 1
  fi
  log "$name: $((SECONDS - start)) s"
}

unpack() {  # unpack PACKAGE VERSION: a fresh tree with Debian's patches applied
  rm -rf "$BUILD/$1"
  (cd "$BUILD" && dpkg-source -x "$SOURCES/${1}_${2}.dsc" "$1" >/dev/null)
  keep_licences "$1" "$2"
}

# The source package's own licence files (upstream's, and Debian's
# copyright of the whole package), kept with what is built from it.
keep_licences() {  # keep_licences PACKAGE VERSION
  local into=$STAGED/share/licenses/$1 found=0 f
  mkdir -p "$into"
  for f in "$BUILD/$1"/{LICENSE,LICENCE,COPYING,NOTICE,Copyright,COPYRIGHT}*; do
    [[ -f $f ]] || continue
    cp "$f" "$into/"
    found=1
  done
  if ((!found)); then
    log "no licence file found at the top of the $1 $2 sources"
    exit 1
  fi
  cp "$BUILD/$1/debian/copyright" "$into/debian-copyright"
  echo "$1 $2 (Debian 12 source package)" >"$into/SOURCE"
}

# Each build is configured for $PREFIX, the place it will be used from, and
# installed under $STAGE (DESTDIR), so that the prefix is $STAGED until the
# one rename puts it in place.
set_cross_cmake() {  # the options of every CMake-built dependency, for $PREFIX
  cross_cmake=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=$HOST-gcc-posix -DCMAKE_RC_COMPILER=$HOST-windres
               -DCMAKE_FIND_ROOT_PATH="$STAGED;/usr/$HOST" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
               -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
               -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF)
}

build_openssl() {
  unpack openssl "$OPENSSL_VERSION"
  # libcrypto only is linked (TLS is Schannel's). Static; no engines,
  # modules or DSO.
  (cd "$BUILD/openssl" &&
     run openssl-configure ./Configure mingw64 --cross-compile-prefix=$HOST- --prefix="$PREFIX" --libdir=lib \
       --openssldir=C:/invoice-report/ssl no-shared no-tests no-module no-engine no-dso &&
     run openssl-build make -j"$JOBS" build_libs &&
     run openssl-install make install_dev DESTDIR="$STAGE")
}

build_curl() {
  unpack curl "$CURL_VERSION"
  # Schannel: Windows' own TLS and certificate store. Without
  # CURL_CA_BUNDLE=none curl would compile in this machine's bundle path
  # and bypass the Windows store.
  run curl-configure cmake -S "$BUILD/curl" -B "$BUILD/curl/build" -G Ninja "${cross_cmake[@]}" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DCURL_ZLIB=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DHTTP_ONLY=ON -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  run curl-build cmake --build "$BUILD/curl/build" -j "$JOBS"
  run curl-install env DESTDIR="$STAGE" cmake --install "$BUILD/curl/build"
}

build_libxml2() {
  unpack libxml2 "$LIBXML2_VERSION"
  # CMake, not autotools (Debian's patches touch Makefile.am). No iconv:
  # the program registers its own windows-1250 handler.
  run libxml2-configure cmake -S "$BUILD/libxml2" -B "$BUILD/libxml2/build" -G Ninja "${cross_cmake[@]}" \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ISO8859X=ON -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF \
    -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
    -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_DOCB=OFF \
    -DLIBXML2_WITH_LEGACY=OFF -DLIBXML2_WITH_CATALOG=OFF
  run libxml2-build cmake --build "$BUILD/libxml2/build" -j "$JOBS"
  run libxml2-install env DESTDIR="$STAGE" cmake --install "$BUILD/libxml2/build"
  # An absolute prefix: FindLibXml2 takes -DLIBXML_STATIC from the .pc file
  # only when its libdir matches the library's path.
  sed -i "s|^prefix=.*|prefix=$PREFIX|" "$STAGED/lib/pkgconfig/libxml-2.0.pc"
}

build_sqlite3() {
  unpack sqlite3 "$SQLITE3_VERSION"
  # The amalgamation (sqlite3.c) is generated on this machine (its own
  # compiler for the generators, tclsh for the scripts), then compiled
  # alone for Windows. Threadsafe; no loadable extensions.
  mkdir -p "$BUILD/sqlite3/host"
  (cd "$BUILD/sqlite3/host" &&
     run sqlite3-configure ../configure --disable-tcl --disable-readline --disable-load-extension &&
     run sqlite3-amalgamation make sqlite3.c)
  run sqlite3-build $HOST-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
    -c "$BUILD/sqlite3/host/sqlite3.c" -o "$BUILD/sqlite3/host/sqlite3.o"
  run sqlite3-archive $HOST-ar rcs "$BUILD/sqlite3/host/libsqlite3.a" "$BUILD/sqlite3/host/sqlite3.o"
  install -D -m 644 "$BUILD/sqlite3/host/libsqlite3.a" "$STAGED/lib/libsqlite3.a"
  install -D -m 644 "$BUILD/sqlite3/host/sqlite3.h" "$STAGED/include/sqlite3.h"
  install -D -m 644 "$BUILD/sqlite3/src/sqlite3ext.h" "$STAGED/include/sqlite3ext.h"
}

build_gtest() {
  rm -rf "$BUILD/googletest"
  WIN_DEPS=$STAGED run gtest-configure cmake -S /usr/src/googletest -B "$BUILD/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  run gtest-build cmake --build "$BUILD/googletest" -j "$JOBS"
  run gtest-install env DESTDIR="$STAGE" cmake --install "$BUILD/googletest"
}

# A private folder in the cache (the rename stays on one file system); on
# failure it is kept, with the build's logs, until the next run.
WORK=$(mktemp -d "$CACHE_ROOT/${WORK_PATTERN}XXXXXX")
BUILD=$WORK/build
STAGE=$WORK/stage

if [[ -n $STAND_IN ]]; then
  STAGED=$STAGE$PREFIX
  mkdir -p "$STAGED" "$BUILD"
  "$STAND_IN" "$STAGED" "$BUILD" 9>&-
else
  install_toolchain
  mkdir -p "$SOURCES"
  add_source_entries
  OPENSSL_VERSION=$(fetch_source openssl "$OPENSSL_VERSION")
  CURL_VERSION=$(fetch_source curl "$CURL_VERSION")
  LIBXML2_VERSION=$(fetch_source libxml2 "$LIBXML2_VERSION")
  SQLITE3_VERSION=$(fetch_source sqlite3 "$SQLITE3_VERSION")
  remove_source_entries
  trap - EXIT
  cache_paths
  if [[ -f $PREFIX/.complete ]]; then
    rm -rf "$WORK"
    echo "$PREFIX"
    exit 0
  fi
  STAGED=$STAGE$PREFIX
  mkdir -p "$STAGED" "$BUILD"
  set_cross_cmake
  build_openssl
  build_curl
  build_libxml2
  build_sqlite3
  build_gtest
fi
touch "$STAGED/.complete"
# In place in one rename. A prefix already there is incomplete (a complete
# one was reused above): one left by an older form of this script.
mkdir -p "$CACHE"
rm -rf "$PREFIX"
mv -T "$STAGED" "$PREFIX"
rm -rf "$WORK"
log "built $PREFIX"
echo "$PREFIX"
