#!/usr/bin/env bash
# Runs tools/check_includes.sh on a small tree: each FILE=LINE puts LINE into
# src/FILE (a file named again gets the line after its others), each folder
# declaring the libraries DECLARATIONS gives it ("FOLDER LIBRARY...", the
# folders separated by commas). The search path holds headers laid out as
# Debian lays out those of libpng, SDL2, Highway and FFmpeg. Prints what the
# check says and "passed" or "failed".
#
#   tests/check_includes_case.sh DECLARATIONS FILE=LINE...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/include/libpng16" "$work/include/SDL2" "$work/include/hwy" "$work/include/libavformat"
touch "$work/include/libpng16/png.h" "$work/include/SDL2/SDL.h" "$work/include/SDL2/close_code.h" \
  "$work/include/hwy/aligned_allocator.h" "$work/include/libavformat/avformat.h"
ln -s libpng16/png.h "$work/include/png.h"
printf '%s\n' "$work/include" "$work/include/SDL2" > "$work/search.txt"
IFS=, read -ra declarations <<< "$1"
for declaration in "${declarations[@]}"; do
  read -ra words <<< "$declaration"
  printf '%s\n' "${words[*]}"
done > "$work/declared.txt"
shift
for pair in "$@"; do
  file=${pair%%=*}
  mkdir -p "$work/src/$(dirname "$file")"
  printf '%s\n' "${pair#*=}" >> "$work/src/$file"
done
if "$here/../tools/check_includes.sh" "$work/src" "$work/declared.txt" "$work/search.txt"; then
  echo passed
else
  echo failed
fi
