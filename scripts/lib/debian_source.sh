# Sourced by the setup steps that build a library from Debian's own source
# package for the Windows build.
#
# fetch_debian_source URL SHA256 WORKDIR: downloads the upstream tarball the
# package's .dsc lists, refuses it unless its sha256 is the pinned one,
# unpacks it into WORKDIR and prints the unpacked source folder.
fetch_debian_source() {
  local url=$1 sha256=$2 work=$3
  local tarball
  tarball="$work/$(basename "$url")"
  curl -sSfL --retry 3 -o "$tarball" "$url"
  local actual
  actual=$(sha256sum "$tarball" | cut -d' ' -f1)
  if [ "$actual" != "$sha256" ]; then
    echo "setup: $(basename "$url") has sha256 $actual, expected $sha256" >&2
    return 1
  fi
  # GNU tar finds the compression (gzip or xz) itself.
  tar -xf "$tarball" -C "$work"
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}
