#!/usr/bin/env bash
# The program as users get it: the product folder's executable carries no
# debug information, names its separate debug file (which holds it) through
# its debug link, has beside it the libraries it loads, and starts from a
# copy of the folder elsewhere, as a user's copy does.
#   product_files_test.sh <objdump> <product folder> <executable name> <debug file> [<library>...]
# The executable is started with --help (through $VELUTRIN_PRODUCT_RUNNER,
# e.g. wine, when set), which prints the options and ends with 0. A Linux
# program is started with the checkout out of reach (a mount namespace hides
# it), names no folder but its own for libraries, and finds each library
# there.
set -euo pipefail
objdump=$1 product=$2 executable=$3 debug_file=$4
shift 4
checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

shipped="$product/$executable"
[ -f "$shipped" ] || { echo "no $executable in the product folder $product"; exit 1; }
[ -f "$debug_file" ] || { echo "no debug file $debug_file beside the build"; exit 1; }

sections() { "$objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }'; }

debug_sections=$(sections "$shipped" | grep '^\.debug' || true)
[ -z "$debug_sections" ] || {
  echo "the shipped $executable carries debug information:"; echo "$debug_sections"
  ls -l "$shipped"; exit 1; }
sections "$shipped" | grep -qx '\.gnu_debuglink' || { echo "the shipped $executable names no debug file"; exit 1; }
"$objdump" -s -j .gnu_debuglink "$shipped" | grep -qF "$(basename "$debug_file" | cut -c1-16)" || {
  "$objdump" -s -j .gnu_debuglink "$shipped"; echo "the debug link does not name $(basename "$debug_file")"; exit 1; }
sections "$debug_file" | grep -qx '\.debug_info' || { echo "the debug file $debug_file holds no debug information"; exit 1; }
echo "shipped $executable: $(stat -c %s "$shipped") bytes, no debug sections; debug file: $(stat -c %s "$debug_file") bytes"

for library in "$@"; do
  [ -f "$product/$library" ] || { echo "the product folder lacks $library, which the program loads"; exit 1; }
done

# A user's copy: the folder alone, somewhere the build never was.
copy=$(mktemp -d)
out="$copy.out" err="$copy.err"
trap 'rm -rf "$copy" "$out" "$err"' EXIT
cp -R "$product/." "$copy/"
shipped="$copy/$executable"

elf=no
"$objdump" -f "$shipped" | grep -q 'file format elf' && elf=yes
hidden=()
if [ "$elf" = yes ]; then
  # Only the program's own folder: a folder of the build machine is not
  # there on a user's.
  search=$("$objdump" -p "$shipped" | awk '$1 == "RUNPATH" || $1 == "RPATH" { print $2 }')
  if [ -n "$search" ]; then
    IFS=: read -ra entries <<< "$search"
    for entry in "${entries[@]}"; do
      case "$entry" in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) echo "the shipped $executable looks for libraries in $entry, which a user's copy lacks"; exit 1 ;;
      esac
    done
  fi
  if [[ "$copy/" == "$checkout/"* ]]; then
    echo "the temporary folder is in the checkout: the copy starts with the checkout in reach"
  elif bwrap --dev-bind / / --tmpfs "$checkout" true 2>/dev/null; then
    hidden=(bwrap --dev-bind / / --tmpfs "$checkout" --)
  else
    echo "no mount namespace here: the copy starts with the checkout in reach"
  fi
fi

status=0
"${hidden[@]}" ${VELUTRIN_PRODUCT_RUNNER:-} "$shipped" --help > "$out" 2>"$err" || status=$?
[ "$status" -eq 0 ] && grep -q -- "--runtime-dir=" "$out" || {
  cat "$out" "$err"; echo "the shipped $executable did not start from a copy in $copy (exit $status)"; exit 1; }
echo "the shipped $executable starts from a copy and prints its options"

# The program loads its libraries by name when first needed; the loader
# looks for a preloaded name as for the program's own loads, so each must be
# found in the copy's folder.
if [ "$elf" = yes ]; then
  for library in "$@"; do
    # A sanitizer build's runtime would refuse a library loaded ahead of it.
    "${hidden[@]}" env LD_DEBUG=libs LD_PRELOAD="$library" \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$shipped" --help > /dev/null 2> "$err" || true
    grep -qF "calling init: $copy/$library" "$err" || {
      grep -F "$library" "$err" | head -20
      echo "the shipped $executable does not find $library in its own folder"; exit 1; }
  done
  [ "$#" -eq 0 ] || echo "the shipped $executable finds $* in its own folder"
fi
