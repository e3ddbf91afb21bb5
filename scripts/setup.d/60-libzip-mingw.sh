#!/usr/bin/env bash
# setup-scope: full
# Builds libzip for the Windows build into <repo>/.deps/libzip-mingw
# (include/zip.h, include/zipconf.h, lib/libzip.a): the speech model arrives
# as a ZIP archive and is unpacked with it. The source is Debian's own
# package, pinned to the version bookworm ships, fetched and checked by
# scripts/lib/debian_source.sh; it is built as a static MinGW library on
# Debian's MinGW zlib (libz-mingw-w64-dev), with deflate only: no
# encryption, bzip2 or xz, which the model archive does not use.
# Safe to run again: a complete folder of the same version is left as it is.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
# shellcheck source=../lib/debian_source.sh
source "$root/scripts/lib/debian_source.sh"
dest="$root/.deps/libzip-mingw"

version=1.7.3-1
orig_sha256=a60473ffdb7b4260c08bfa19c2ccea0438edac11193c3afbbb1f17fbcf6c6132
stamp="libzip $version mingw64 static deflate"
mingw=/usr/$mingw_triplet

debian_library_current "$dest" "$stamp" lib/libzip.a include/zip.h include/zipconf.h && exit 0
begin_debian_build
src=$(fetch_debian_source "$root" libzip "$version" "$orig_sha256" "$work")
echo "setup: building libzip $version for MinGW"
mingw_cmake_configure "$src" "$work/build" "$work/install" \
  -DCMAKE_FIND_ROOT_PATH="$mingw" -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DZLIB_INCLUDE_DIR="$mingw/include" -DZLIB_LIBRARY="$mingw/lib/libz.a" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF
cmake --build "$work/build" --parallel "${SETUP_JOBS:-2}" >/dev/null
cmake --install "$work/build" >/dev/null
# The install also writes CMake and pkg-config files the build does not read.
mkdir -p "$work/stage/lib"
cp -r "$work/install/include" "$work/stage/"
cp "$(find "$work/install" -name libzip.a | head -n 1)" "$work/stage/lib/"
install_debian_library "$work/stage" "$dest" "$stamp"
