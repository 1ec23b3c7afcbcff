#!/usr/bin/env bash
# Holds the code under SRC to its layering where the compiler cannot:
#  - no include names a path with "..", which would reach a layer that the
#    including one does not use past its include root;
#  - a third-party library's headers are included only in the folders that
#    declare it in DECLARED, whose lines read "FOLDER LIBRARY..." (written by
#    CMake: avi2tessra_libraries()).
# Prints each include that breaks them and fails; silent and 0 when none do.
#
#   tools/check_includes.sh SRC DECLARED
set -euo pipefail
src=${1%/}
declared=$2
mapfile -d '' files < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
[[ ${#files[@]} -gt 0 ]] || exit 0

awk -v src="$src" '
  BEGIN {
    # The headers of each library, as a regular expression on the name.
    header["ffmpeg"] = "^(libav|libsw|libpostproc)"
    header["sdl2"] = "^SDL"
    header["x11"] = "^X11/"
    header["png"] = "^png(conf)?\\.h$"
    header["hwy"] = "^hwy/"
  }
  # The declarations come first.
  FILENAME == ARGV[1] {
    for (i = 2; i <= NF; ++i) allowed[$1 " " $i] = 1
    next
  }
  FNR == 1 {
    folder = substr(FILENAME, length(src) + 2)
    sub(/\/.*/, "", folder)
  }
  /^[ \t]*#[ \t]*include/ {
    name = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", name)
    sub(/[>"].*$/, "", name)
    if (index(name, "..")) {
      printf "%s:%d: includes \"%s\", a path with \"..\" that leaves its layer%cs include root\n",
             FILENAME, FNR, name, 39
      failed = 1
    }
    for (library in header) {
      if (name ~ header[library] && !((folder " " library) in allowed)) {
        printf "%s:%d: includes <%s>, but %s/ does not declare %s (avi2tessra_libraries)\n",
               FILENAME, FNR, name, folder, library
        failed = 1
      }
    }
  }
  END { exit failed }
' "$declared" "${files[@]}"
