#!/usr/bin/env bash
# setup-scope: full
# Builds libsodium for the Windows build into <repo>/.deps/libsodium-mingw
# (include/ and lib/libsodium.a): the update install verifies downloaded
# installers with it. The source is Debian's own package, pinned to the
# version bookworm ships, fetched and checked by scripts/lib/debian_source.sh;
# it is built as a static MinGW library. Safe to run again: a complete folder
# of the same version is left as it is.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
# shellcheck source=../lib/debian_source.sh
source "$root/scripts/lib/debian_source.sh"
dest="$root/.deps/libsodium-mingw"

version=1.0.18-1+deb12u1
orig_sha256=d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4
stamp="libsodium $version mingw64 static"

debian_library_current "$dest" "$stamp" lib/libsodium.a include/sodium.h && exit 0
begin_debian_build
src=$(fetch_debian_source "$root" libsodium "$version" "$orig_sha256" "$work")
echo "setup: building libsodium $version for MinGW"
(
  cd "$src"
  if [ ! -x configure ]; then ./autogen.sh -s >/dev/null 2>&1 || ./autogen.sh >/dev/null; fi
  ./configure --host="$mingw_triplet" --disable-shared --enable-static --prefix="$work/stage" \
              CC="$mingw_cc" >/dev/null
  make -j "${SETUP_JOBS:-2}" >/dev/null
  make install >/dev/null
)
install_debian_library "$work/stage" "$dest" "$stamp"
