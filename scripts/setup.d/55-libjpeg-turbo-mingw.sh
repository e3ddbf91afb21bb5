#!/usr/bin/env bash
# Builds libjpeg-turbo's TurboJPEG library for the Windows build into
# <repo>/.deps/libjpeg-turbo-mingw (include/turbojpeg.h, lib/libturbojpeg.a):
# the region capture encodes the frozen desktop for the overlay with it, fast
# enough for a 4K screen thanks to its SIMD code. The source is Debian's own
# package (bookworm, 2.1.5-2), fetched from the Debian archive and checked
# against the sha256 its .dsc lists; it is built as a static MinGW library.
# Safe to run again: a complete folder of the same version is left as it is.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
# shellcheck source=../lib/debian_source.sh
source "$root/scripts/lib/debian_source.sh"
dest="$root/.deps/libjpeg-turbo-mingw"

version=2.1.5
orig="libjpeg-turbo_${version}.orig.tar.gz"
orig_sha256=254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
url="http://deb.debian.org/debian/pool/main/libj/libjpeg-turbo/$orig"
stamp="libjpeg-turbo $version mingw64 static simd"

if [ -f "$dest/.installed" ] && [ "$(cat "$dest/.installed")" = "$stamp" ] &&
   [ -f "$dest/lib/libturbojpeg.a" ] && [ -f "$dest/include/turbojpeg.h" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

src=$(fetch_debian_source "$url" "$orig_sha256" "$work")
echo "setup: building libjpeg-turbo $version for MinGW"
cmake -S "$src" -B "$work/build" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_ASM_NASM_COMPILER=nasm -DREQUIRE_SIMD=ON \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/install" -Wno-dev >/dev/null
cmake --build "$work/build" --parallel "${SETUP_JOBS:-2}" --target turbojpeg-static >/dev/null
mkdir -p "$work/install/include" "$work/install/lib"
cp "$src/turbojpeg.h" "$work/install/include/"
cp "$work/build/libturbojpeg.a" "$work/install/lib/"
rm -rf "$dest"
mkdir -p "$dest"
cp -r "$work/install/include" "$work/install/lib" "$dest/"
echo "$stamp" > "$dest/.installed"
