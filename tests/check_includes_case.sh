#!/usr/bin/env bash
# Runs tools/check_includes.sh on a tree of one file, src/FOLDER/File.cpp,
# holding LINE, with FOLDER declaring LIBRARIES; prints what the check says
# and "passed" or "failed".
#
#   tests/check_includes_case.sh FOLDER "LIBRARIES" LINE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/$1"
printf '%s\n' "$3" > "$work/src/$1/File.cpp"
printf '%s %s\n' "$1" "$2" > "$work/declared.txt"
if "$here/../tools/check_includes.sh" "$work/src" "$work/declared.txt"; then echo passed; else echo failed; fi
