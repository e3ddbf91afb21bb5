#!/usr/bin/env bash
# Builds libzip for the Windows build into <repo>/.deps/libzip-mingw
# (include/zip.h, include/zipconf.h, lib/libzip.a): the speech model arrives
# as a ZIP archive and is unpacked with it. The source is Debian's own
# package (bookworm, 1.7.3-1), fetched from the Debian archive and checked
# against the sha256 its .dsc lists; it is built as a static MinGW library on
# Debian's MinGW zlib (libz-mingw-w64-dev), with deflate only: no
# encryption, bzip2 or xz, which the model archive does not use.
# Safe to run again: a complete folder of the same version is left as it is.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
# shellcheck source=../lib/debian_source.sh
source "$root/scripts/lib/debian_source.sh"
dest="$root/.deps/libzip-mingw"

version=1.7.3
orig="libzip_${version}.orig.tar.xz"
orig_sha256=a60473ffdb7b4260c08bfa19c2ccea0438edac11193c3afbbb1f17fbcf6c6132
url="http://deb.debian.org/debian/pool/main/libz/libzip/$orig"
stamp="libzip $version mingw64 static deflate"
mingw=/usr/x86_64-w64-mingw32

if [ -f "$dest/.installed" ] && [ "$(cat "$dest/.installed")" = "$stamp" ] &&
   [ -f "$dest/lib/libzip.a" ] && [ -f "$dest/include/zip.h" ] && [ -f "$dest/include/zipconf.h" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

src=$(fetch_debian_source "$url" "$orig_sha256" "$work")
echo "setup: building libzip $version for MinGW"
cmake -S "$src" -B "$work/build" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_FIND_ROOT_PATH="$mingw" -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DZLIB_INCLUDE_DIR="$mingw/include" -DZLIB_LIBRARY="$mingw/lib/libz.a" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/install" -Wno-dev >/dev/null
cmake --build "$work/build" --parallel "${SETUP_JOBS:-2}" >/dev/null
cmake --install "$work/build" >/dev/null
rm -rf "$dest"
mkdir -p "$dest/lib"
cp -r "$work/install/include" "$dest/"
cp "$(find "$work/install" -name libzip.a | head -n 1)" "$dest/lib/"
echo "$stamp" > "$dest/.installed"
