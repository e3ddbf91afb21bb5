#!/usr/bin/env bash
# setup-scope: full
# Builds libjpeg-turbo's TurboJPEG library for the Windows build into
# <repo>/.deps/libjpeg-turbo-mingw (include/turbojpeg.h, lib/libturbojpeg.a):
# the region capture encodes the frozen desktop for the overlay with it, fast
# enough for a 4K screen thanks to its SIMD code. The source is Debian's own
# package, pinned to the version bookworm ships, fetched and checked by
# scripts/lib/debian_source.sh; it is built as a static MinGW library.
# Safe to run again: a complete folder of the same version is left as it is.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
# shellcheck source=../lib/debian_source.sh
source "$root/scripts/lib/debian_source.sh"
dest="$root/.deps/libjpeg-turbo-mingw"

version=1:2.1.5-2
orig_sha256=254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
stamp="libjpeg-turbo $version mingw64 static simd"

debian_library_current "$dest" "$stamp" lib/libturbojpeg.a include/turbojpeg.h && exit 0
begin_debian_build
src=$(fetch_debian_source "$root" libjpeg-turbo "$version" "$orig_sha256" "$work")
echo "setup: building libjpeg-turbo $version for MinGW"
mingw_cmake_configure "$src" "$work/build" "$work/stage" \
  -DCMAKE_ASM_NASM_COMPILER=nasm -DREQUIRE_SIMD=ON \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF
# Only the TurboJPEG API is used: its static library and header are all the
# step keeps, without the command-line tools a full install would build.
cmake --build "$work/build" --parallel "${SETUP_JOBS:-2}" --target turbojpeg-static >/dev/null
mkdir -p "$work/stage/include" "$work/stage/lib"
cp "$src/turbojpeg.h" "$work/stage/include/"
cp "$work/build/libturbojpeg.a" "$work/stage/lib/"
install_debian_library "$work/stage" "$dest" "$stamp"
