#!/usr/bin/env bash
# The program as users get it: the product folder's executable carries no
# debug information, names its separate debug file (which holds it) through
# its debug link, has beside it the libraries it loads, and starts.
#   product_files_test.sh <objdump> <product folder> <executable name> <debug file> [<library>...]
# The executable is started with --help (through $VELUTRIN_PRODUCT_RUNNER,
# e.g. wine, when set), which prints the options and ends with 0.
set -euo pipefail
objdump=$1 product=$2 executable=$3 debug_file=$4
shift 4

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

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
${VELUTRIN_PRODUCT_RUNNER:-} "$shipped" --help > "$out" 2>/dev/null || status=$?
[ "$status" -eq 0 ] && grep -q -- "--runtime-dir=" "$out" || {
  cat "$out"; echo "the shipped $executable did not start (exit $status)"; exit 1; }
echo "the shipped $executable starts and prints its options"
