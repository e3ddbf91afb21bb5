#!/usr/bin/env bash
# Builds libsodium for the Windows build into <repo>/.deps/libsodium-mingw
# (include/ and lib/libsodium.a): the update install verifies downloaded
# installers with it. The source is Debian's own package (bookworm,
# 1.0.18-1), fetched from the Debian archive and checked against the sha256
# its .dsc lists; it is built as a static MinGW library. Safe to run again: a
# complete folder of the same version is left as it is.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
# shellcheck source=../lib/debian_source.sh
source "$root/scripts/lib/debian_source.sh"
dest="$root/.deps/libsodium-mingw"

version=1.0.18
orig="libsodium_${version}.orig.tar.gz"
orig_sha256=d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4
url="http://deb.debian.org/debian/pool/main/libs/libsodium/$orig"
stamp="libsodium $version mingw64 static"

if [ -f "$dest/.installed" ] && [ "$(cat "$dest/.installed")" = "$stamp" ] &&
   [ -f "$dest/lib/libsodium.a" ] && [ -f "$dest/include/sodium.h" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

src=$(fetch_debian_source "$url" "$orig_sha256" "$work")
echo "setup: building libsodium $version for MinGW"
(
  cd "$src"
  if [ ! -x configure ]; then ./autogen.sh -s >/dev/null 2>&1 || ./autogen.sh >/dev/null; fi
  ./configure --host=x86_64-w64-mingw32 --disable-shared --enable-static --prefix="$work/install" \
              CC=x86_64-w64-mingw32-gcc-posix >/dev/null
  make -j "${SETUP_JOBS:-2}" >/dev/null
  make install >/dev/null
)
rm -rf "$dest"
mkdir -p "$dest"
cp -r "$work/install/include" "$work/install/lib" "$dest/"
echo "$stamp" > "$dest/.installed"
