#!/bin/sh
# Runs the image's compiler from the top of the source tree on the source's
# path below it, so that a build in any directory of any checkout compiles
# the same names: clang names each anonymous namespace after a hash of the
# source file's path as given (the MSVC scheme), and those names reach the
# symbol file and, through the PDB's signature, the image's CodeView record.
# The object and dependency file stay in the build directory, and the
# dependency file names the sources and headers by their full paths, as the
# build tool reads them from the build directory.
#
#   CompileInSourceTree.sh SOURCE_DIR COMPILER ARGUMENT...
set -eu
top="$1"
shift
build=$(pwd)
count=$#
index=0
previous=""
while [ "$index" -lt "$count" ]; do
  argument="$1"
  shift
  index=$((index + 1))
  case "$previous" in
  -o | -MF | -MT)
    case "$argument" in
    /*) ;;
    *) argument="$build/$argument" ;;
    esac
    ;;
  -c)
    case "$argument" in
    "$top"/*) argument="${argument#"$top"/}" ;;
    esac
    ;;
  esac
  [ "$previous" = -MF ] && depfile="$argument"
  set -- "$@" "$argument"
  previous="$argument"
done
cd "$top"
"$@"
if [ -n "${depfile:-}" ] && [ -f "$depfile" ]; then
  awk -v top="$top" '{
    line = ""
    for (i = 1; i <= NF; ++i) {
      word = $i
      if (word != "\\" && word !~ /^\// && word !~ /:$/) word = top "/" word
      line = line (i > 1 ? " " : "") word
    }
    print line
  }' "$depfile" >"$depfile.tmp"
  mv "$depfile.tmp" "$depfile"
fi
