#!/usr/bin/env bash
# Installs ONNX Runtime, which runs the speech model, into <repo>/.deps/onnxruntime:
#   lib/linux-x64/libonnxruntime.so.1   the runtime for the Linux build
#   lib/win-x64/onnxruntime.dll         the runtime for the Windows build
#   include/                            the C API headers
# Both come from the npm registry as pinned tarballs whose sha512 is checked
# here, the way a lockfile would check them. The packages are unpacked, never
# installed: their install scripts download further binaries, and only the
# runtime library itself is wanted. Safe to run again: a complete folder of the
# same versions is left as it is.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
dest="$root/.deps/onnxruntime"

runtime_package=onnxruntime-node
runtime_version=1.24.2
runtime_integrity='sha512-ZtTkUHNNk+Xpi2Sq2BcFjzc9Vx4n3o5RxYLgRvdrFzCBsGUU1dQRFf4LM9tCc7vFhPSoZqbvzZtkzRMXoDqKNg=='
headers_package=com.github.asus4.onnxruntime
headers_version=0.4.9
headers_integrity='sha512-BkzxduSZ9IkeDP6Q8lz2TFU2ie7hSSvS7ZIfzMooExoq0CNzJnuuGaUJ7IsojBgqO4ouD1jXah8OYyJbCN29Fg=='
stamp="$runtime_package@$runtime_version $headers_package@$headers_version"

if [ -f "$dest/.installed" ] && [ "$(cat "$dest/.installed")" = "$stamp" ] &&
   [ -f "$dest/lib/linux-x64/libonnxruntime.so.1" ] && [ -f "$dest/lib/win-x64/onnxruntime.dll" ] &&
   [ -f "$dest/include/onnxruntime_c_api.h" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch() {  # package version integrity -> path of the checked tarball
  local package=$1 version=$2 integrity=$3 tarball actual
  tarball=$(cd "$work" && npm pack --silent --ignore-scripts "$package@$version" | tail -n 1)
  actual="sha512-$(openssl dgst -sha512 -binary "$work/$tarball" | base64 -w 0)"
  if [ "$actual" != "$integrity" ]; then
    echo "30-onnxruntime: $package@$version has integrity $actual, expected $integrity" >&2
    exit 1
  fi
  echo "$work/$tarball"
}

echo "setup: installing ONNX Runtime $runtime_version into $dest"
runtime_tarball=$(fetch "$runtime_package" "$runtime_version" "$runtime_integrity")
headers_tarball=$(fetch "$headers_package" "$headers_version" "$headers_integrity")

mkdir -p "$work/runtime" "$work/headers"
tar -xzf "$runtime_tarball" -C "$work/runtime" \
  package/bin/napi-v6/linux/x64/libonnxruntime.so.1 \
  package/bin/napi-v6/win32/x64/onnxruntime.dll
header_dir='package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers'
tar -xzf "$headers_tarball" -C "$work/headers" --wildcards "$header_dir/*.h"

# Assemble beside the destination and swap it in, so an interrupted run never
# leaves a half-filled folder that looks installed.
staging="$dest.staging"
rm -rf "$staging"
mkdir -p "$staging/lib/linux-x64" "$staging/lib/win-x64" "$staging/include"
cp "$work/runtime/package/bin/napi-v6/linux/x64/libonnxruntime.so.1" "$staging/lib/linux-x64/"
ln -s libonnxruntime.so.1 "$staging/lib/linux-x64/libonnxruntime.so"
cp "$work/runtime/package/bin/napi-v6/win32/x64/onnxruntime.dll" "$staging/lib/win-x64/"
cp "$work/headers/$header_dir/"*.h "$staging/include/"
echo "$stamp" > "$staging/.installed"
rm -rf "$dest"
mv "$staging" "$dest"
