#!/usr/bin/env bash
# Holds the code under SRC to its layering where the compiler cannot:
#  - no include names a path with "..", which would reach a layer that the
#    including one does not use past its include root;
#  - a folder sees a third-party library's headers only when it declares the
#    library in DECLARED, whose lines read "FOLDER LIBRARY..." (written by
#    CMake: avi2tessra_libraries()). A file sees the headers it includes and
#    every header that the headers of ours it includes include in turn, of
#    any layer: a library's header in a header of one layer reaches every
#    layer that includes that header, and each of those must declare the
#    library too, or the header must keep it to its .cpp file.
# A library's header is known by its path: the name as included, and the
# file it names on the search path, each folder of SEARCH (one a line; the
# compiler's and the libraries' include folders, written by CMake) tried in
# order and links followed, so that <libpng16/png.h> is png's as <png.h> is.
# Prints each include that breaks these and fails; silent and 0 when none do.
#
#   tools/check_includes.sh SRC DECLARED [SEARCH]
set -euo pipefail
src=${1%/}
declared=$2
search=${3:-}
mapfile -d '' files < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
[[ ${#files[@]} -gt 0 ]] || exit 0

# Each name included that is not a file of ours, with the file it names on
# the search path ("name<TAB>real path"; the name alone where none is found).
found=$(mktemp)
trap 'rm -f "$found"' EXIT
dirs=()
[[ -n $search && -f $search ]] && mapfile -t dirs < "$search"
sed -n 's/^[ \t]*#[ \t]*include[ \t]*[<"]\([^>"]*\)[>"].*/\1/p' "${files[@]}" | sort -u |
  while IFS= read -r name; do
    [[ -f $src/$name ]] && continue
    path=
    for dir in "${dirs[@]}"; do
      [[ -n $dir && -f $dir/$name ]] && { path=$(realpath "$dir/$name"); break; }
    done
    printf '%s\t%s\n' "$name" "$path"
  done > "$found"

awk -v src="$src" '
  BEGIN {
    # The headers of each library, as a regular expression on a path: its
    # folders anywhere in it, or its files by name.
    header["ffmpeg"] = "(^|/)(libav[a-z]*|libsw[a-z]*|libpostproc)/"
    header["sdl2"] = "(^|/)(SDL2/|SDL[A-Za-z0-9_]*\\.h$)"
    header["x11"] = "(^|/)X11/"
    header["png"] = "(^|/)(libpng[0-9]*/|png\\.h$|pngconf\\.h$|pnglibconf\\.h$)"
    header["hwy"] = "(^|/)hwy/"
    for (i = 3; i < ARGC; ++i) isFile[ARGV[i]] = 1
  }
  function libraryOf(name,   library) {
    for (library in header)
      if (name ~ header[library] || (name in realPath && realPath[name] ~ header[library])) return library
    return ""
  }
  function folderOf(file,   folder) {
    folder = substr(file, length(src) + 2)
    sub(/\/.*/, "", folder)
    return folder
  }
  # The declarations come first, then the names found on the search path.
  FILENAME == ARGV[1] {
    for (i = 2; i <= NF; ++i) allowed[$1 " " $i] = 1
    next
  }
  FILENAME == ARGV[2] {
    split($0, field, "\t")
    if (field[2] != "") realPath[field[1]] = field[2]
    next
  }
  FNR == 1 { files[++fileCount] = FILENAME }
  /^[ \t]*#[ \t]*include/ {
    name = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", name)
    sub(/[>"].*$/, "", name)
    if (index(name, "..")) {
      printf "%s:%d: includes \"%s\", a path with \"..\" that leaves its layer%cs include root\n",
             FILENAME, FNR, name, 39
      failed = 1
    }
    ours = src "/" name
    if (ours in isFile) {
      uses[FILENAME] = uses[FILENAME] SUBSEP ours
      next
    }
    library = libraryOf(name)
    if (library != "") {
      libraries[FILENAME] = libraries[FILENAME] SUBSEP library
      line[FILENAME, library] = FNR
      shown[FILENAME, library] = name
    }
  }
  # Walks the headers of ours that `file` includes, and theirs, noting in
  # seen[] each library met with the first header of ours that holds it.
  function walk(file, through,   n, part, i, lib) {
    if (file in visited) return
    visited[file] = 1
    n = split(libraries[file], part, SUBSEP)
    for (i = 2; i <= n; ++i)
      if (!(part[i] in seenFrom)) { seenFrom[part[i]] = through; seenIn[part[i]] = file }
    n = split(uses[file], part, SUBSEP)
    for (i = 2; i <= n; ++i) walk(part[i], through == "" ? part[i] : through)
  }
  END {
    for (f = 1; f <= fileCount; ++f) {
      file = files[f]
      folder = folderOf(file)
      delete visited
      delete seenFrom
      delete seenIn
      walk(file, "")
      for (library in seenFrom) {
        if ((folder " " library) in allowed) continue
        holder = seenIn[library]
        if (holder == file)
          printf "%s:%d: includes <%s>, but %s/ does not declare %s (avi2tessra_libraries)\n",
                 file, line[file, library], shown[file, library], folder, library
        else
          printf "%s: sees <%s> through %s (%s:%d), but %s/ does not declare %s (avi2tessra_libraries): keep it to the .cpp file\n",
                 file, shown[holder, library], substr(seenFrom[library], length(src) + 2), holder,
                 line[holder, library], folder, library
        failed = 1
      }
    }
    exit failed
  }
' "$declared" "$found" "${files[@]}"
