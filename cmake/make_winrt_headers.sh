#!/usr/bin/env bash
# The Windows SDK's WinRT headers in a form MinGW's g++ takes, made in the
# build tree (the package itself is never changed):
#   <output>/fixed/  the headers, with their MSVC-only constructs rewritten:
#                    "typedef enum E : T E;" becomes the standard opaque
#                    declaration "enum E : T;" (the same type in C++), and
#                    the "IID_X = __uuidof(X)" references go, since MinGW
#                    reads no uuid attributes (callers name the IIDs);
#   <output>/names/  links for the names the headers include with other
#                    capitals than the files have ("Windows.Foundation.h"),
#                    which a case-sensitive file system does not find.
#   make_winrt_headers.sh <SDK include folder, holding winrt/> <output folder>
set -euo pipefail
source_folder=$1/winrt
output=$2
staging="$output.staging"
rm -rf "$staging"
mkdir -p "$staging/fixed" "$staging/names"
cp "$source_folder"/*.h "$staging/fixed/"
sed -E -i -e 's/typedef enum ([A-Za-z_0-9]+) : ([^;]+) \1;/enum \1 : \2;/' \
  -e '/MIDL_CONST_ID IID *& *IID_[A-Za-z_0-9]+ *= *__uuidof\([A-Za-z_0-9:]+\);/d' "$staging/fixed/"*.h

declare -A by_lower_case
for file in "$staging/fixed/"*.h; do
  name=$(basename "$file")
  by_lower_case[${name,,}]=$name
done
grep -ho '#include *["<][^">]*[">]' "$staging/fixed/"*.h | sed -E 's/#include *["<]//; s/[">]$//' | sort -u |
  while read -r included; do
    if [ -e "$staging/fixed/$included" ]; then continue; fi
    target=${by_lower_case[${included,,}]:-}
    if [ -n "$target" ]; then ln -s "../fixed/$target" "$staging/names/$included"; fi
  done
rm -rf "$output"
mv "$staging" "$output"
