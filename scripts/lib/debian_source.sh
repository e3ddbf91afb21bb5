# Sourced by the setup steps that cross-compile a library the Windows build
# needs (and MinGW lacks) from Debian's own source package.
#
# The source comes through apt itself, from the Debian mirror the machine's apt
# already uses, but with a private deb-src list and a private lists folder under
# <repo>/.deps/debian-source: the machine's /etc/apt stays as it is. apt checks
# the .dsc and its tarballs against the signed Sources index; the upstream
# tarball must also have the sha256 the step pins, so a changed archive cannot
# slip in under the same version. Debian's patches (security fixes among them)
# are applied, as they are for Debian's own build of the package.
#
# A step reads:
#   debian_library_current DEST STAMP FILE...   || build it
#   begin_debian_build                            sets $work, removed at exit
#   src=$(fetch_debian_source ROOT PACKAGE VERSION ORIG_SHA256 "$work")
#   ... build, put include/ and lib/ into "$work/stage" ...
#   install_debian_library "$work/stage" DEST STAMP

# The MinGW tool names every cross build here uses.
mingw_triplet=x86_64-w64-mingw32
mingw_cc=x86_64-w64-mingw32-gcc-posix
mingw_rc=x86_64-w64-mingw32-windres

# debian_library_current DEST STAMP FILE...: true when DEST holds a complete
# build of the same stamp (package, version and build options) with every FILE
# (a path inside DEST) present, so a second setup run does nothing.
debian_library_current() {
  local dest=$1 stamp=$2
  shift 2
  [ -f "$dest/.installed" ] && [ "$(cat "$dest/.installed")" = "$stamp" ] || return 1
  local file
  for file in "$@"; do
    [ -f "$dest/$file" ] || return 1
  done
}

# begin_debian_build: makes the scratch folder $work, removed when the step ends.
begin_debian_build() {
  work=$(mktemp -d)
  # shellcheck disable=SC2064 # the folder is fixed now, on purpose
  trap "rm -rf '$work'" EXIT
}

# debian_deb_src_list OUT: writes a deb-src list for the Debian release this
# machine runs, from the entries of its own apt sources (deb822 .sources files
# and one-line .list files) whose suite is this release or one of its -updates,
# -security or -backports suites: the same mirrors and the same signing keys,
# and no other repository that apt may also list.
debian_deb_src_list() {
  local out=$1 codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "setup: cannot tell the Debian release from /etc/os-release" >&2
    return 1
  fi
  : > "$out"
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # One stanza per paragraph; Types becomes deb-src, every other field
    # (continuation lines of an inline Signed-By key too) is kept verbatim.
    awk -v codename="$codename" '
      function flush() {
        if (is_deb && enabled && release_suite) printf "Types: deb-src\n%s\n\n", body
        body = ""; is_deb = 0; enabled = 1; release_suite = 0
      }
      BEGIN { enabled = 1 }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        field = tolower($1)
        if (field == "types:") {
          for (i = 2; i <= NF; i++) if ($i == "deb") is_deb = 1
          next
        }
        if (field == "enabled:" && tolower($2) == "no") enabled = 0
        if (field == "suites:")
          for (i = 2; i <= NF; i++) if ($i ~ ("^" codename "(-(updates|security|backports))?$")) release_suite = 1
        body = body (body == "" ? "" : "\n") $0
      }
      END { flush() }' "$file" >> "$out"
  done
  # One-line entries go to a list of their own: apt reads a file in one format.
  local lines="${out%.sources}.list"
  : > "$lines"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v codename="$codename" '
      $1 != "deb" { next }
      {
        # An options block "[ ... ]" may follow the type; then come the URI
        # and the suite.
        uri = 2
        if ($uri ~ /^\[/) { while ($uri !~ /\]$/) uri++; uri++ }
        if ($(uri + 1) !~ ("^" codename "(-(updates|security|backports))?$")) next
        $1 = "deb-src"; print
      }' "$file" >> "$lines"
  done
  if [ ! -s "$out" ] && [ ! -s "$lines" ]; then
    echo "setup: no Debian $codename entry in the machine's apt sources" >&2
    return 1
  fi
}

# fetch_debian_source ROOT PACKAGE VERSION ORIG_SHA256 WORKDIR: downloads the
# source package PACKAGE at exactly VERSION with apt, refuses it unless its
# upstream tarball has the pinned sha256, unpacks it with Debian's patches
# applied and prints the unpacked source folder.
fetch_debian_source() {
  local root=$1 package=$2 version=$3 orig_sha256=$4 work=$5
  local state="$root/.deps/debian-source"
  # A step reads the printed folder through $(...), where errexit does not
  # reach: every step below that can fail returns at once.
  mkdir -p "$state/lists/partial" || return 1
  debian_deb_src_list "$state/debian-src.sources" || return 1
  # The deb822 list is apt's main list; the one-line list, if any, sits
  # alone in a private parts folder.
  mkdir -p "$state/parts" || return 1
  rm -f "$state/parts/"*
  [ -s "$state/debian-src.list" ] && cp "$state/debian-src.list" "$state/parts/"
  local -a apt_options=(
    -o Dir::Etc::SourceList="$state/debian-src.sources"
    -o Dir::Etc::SourceParts="$state/parts"
    -o Dir::State::Lists="$state/lists"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  )
  apt-get "${apt_options[@]}" -qq update >/dev/null || return 1

  # apt downloads as its own unprivileged user when run as root; that user
  # needs to be able to write the folder it downloads into.
  local download="$work/download"
  mkdir -p "$download" || return 1
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chmod 755 "$work"
    chown _apt "$download"
  fi
  (cd "$download" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version" >/dev/null) || return 1

  local upstream=${version#*:}
  upstream=${upstream%-*}
  local orig
  orig=$(find "$download" -maxdepth 1 -name "${package}_${upstream}.orig.tar.*" ! -name '*.asc' | head -n 1)
  if [ -z "$orig" ]; then
    echo "setup: apt fetched no upstream tarball for $package $version" >&2
    return 1
  fi
  local actual
  actual=$(sha256sum "$orig" | cut -d' ' -f1) || return 1
  if [ "$actual" != "$orig_sha256" ]; then
    echo "setup: $(basename "$orig") has sha256 $actual, expected $orig_sha256" >&2
    return 1
  fi
  # dpkg-source checks the tarballs against the .dsc once more. It cannot
  # check the uploader's signature on the .dsc without Debian's developer
  # keyring and says so; apt already vouched for the .dsc through the signed
  # index, so its report is shown only when unpacking fails.
  if ! dpkg-source -x "$download/${package}_${version#*:}.dsc" "$work/source" > "$work/dpkg-source.log" 2>&1; then
    cat "$work/dpkg-source.log" >&2
    return 1
  fi
  echo "$work/source"
}

# mingw_cmake_configure SOURCE BUILD PREFIX [CMAKE_ARGS...]: configures a CMake
# project for a static 64-bit Windows Release build with MinGW-w64.
mingw_cmake_configure() {
  local source=$1 build=$2 prefix=$3
  shift 3
  cmake -S "$source" -B "$build" -G Ninja \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
    -DCMAKE_C_COMPILER="$mingw_cc" -DCMAKE_RC_COMPILER="$mingw_rc" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" >/dev/null
}

# install_debian_library STAGE DEST STAMP: replaces DEST with the include/ and
# lib/ folders of STAGE and writes the stamp last, so a step stopped half-way
# is built again by the next run.
install_debian_library() {
  local stage=$1 dest=$2 stamp=$3
  rm -rf "$dest.new"
  mkdir -p "$dest.new"
  cp -r "$stage/include" "$stage/lib" "$dest.new/"
  rm -rf "$dest"
  mv "$dest.new" "$dest"
  echo "$stamp" > "$dest/.installed"
}
