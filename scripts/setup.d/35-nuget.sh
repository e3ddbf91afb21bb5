#!/usr/bin/env bash
# setup-scope: full
# Installs the Windows SDK packages the Windows build compiles against into
# <repo>/.deps/nuget/packages (NuGet's own folder layout, names in lower case):
#   microsoft.web.webview2/<version>/build/native/include/WebView2.h
#   microsoft.web.webview2/<version>/build/native/x64/WebView2Loader.dll
#   microsoft.windows.sdk.cpp/<version>/c/Include/<sdk>/winrt/*.idl, *.h
# They come from NuGet through `dotnet restore` of the download-only project
# scripts/nuget/packages.csproj, whose versions are pinned; each archive's
# sha512 is checked here against the value pinned below, the way a lockfile
# would check it. Safe to run again: a complete folder of the same versions is
# left as it is.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
dest="$root/.deps/nuget"
project="$root/scripts/nuget/packages.csproj"

# package id (lower case), version, sha512 of the .nupkg (base64)
pinned=(
  "microsoft.web.webview2 1.0.3719.77 Cpq7EGgijiCN0lg1RlTZuZcRkzyo/USU9cEJMSPh6FG4PLjmTEpJ5NKuJqQ06ONnVVARCcTLf31IjjhFJUrApw=="
  "microsoft.windows.sdk.cpp 10.0.26100.9169 MqsFt32HBBS/8VDK3Z0SlLFqWtm4wwZjZ8laUqJGRw6iboobY7LV7CZXjzs1xPzhbZNQEkGpvid/6+ajttO8Sg=="
)
stamp=$(printf '%s\n' "${pinned[@]}" | sha256sum | cut -d' ' -f1)

if [ -f "$dest/.installed" ] && [ "$(cat "$dest/.installed")" = "$stamp" ]; then
  exit 0
fi

if ! command -v dotnet >/dev/null 2>&1; then
  echo "35-nuget: the Windows build needs the WebView2 and Windows SDK packages from NuGet," >&2
  echo "35-nuget: which are fetched with the .NET SDK's 'dotnet' command; install it first." >&2
  exit 1
fi

echo "setup: restoring the Windows SDK packages from NuGet into $dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Restored from a copy, so that the restore's own files stay out of the tree.
cp "$project" "$work/"
staging="$dest/packages.staging"
rm -rf "$staging"
mkdir -p "$staging"
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
  dotnet restore "$work/$(basename "$project")" --packages "$staging" >"$work/restore.log" 2>&1 || {
  cat "$work/restore.log" >&2
  echo "35-nuget: dotnet restore failed" >&2
  exit 1
}

for entry in "${pinned[@]}"; do
  read -r id version expected <<<"$entry"
  archive="$staging/$id/$version/$id.$version.nupkg"
  if [ ! -f "$archive" ]; then
    echo "35-nuget: $id $version was not restored" >&2
    exit 1
  fi
  actual=$(openssl dgst -sha512 -binary "$archive" | base64 -w 0)
  if [ "$actual" != "$expected" ]; then
    echo "35-nuget: $id $version has sha512 $actual, expected $expected" >&2
    exit 1
  fi
done

rm -rf "$dest/packages"
mv "$staging" "$dest/packages"
echo "$stamp" > "$dest/.installed"
