#!/bin/sh
# One manual page from a program's own --help and --version, with the sections of its
# include file (and the shared FILES section with "files"), gzipped as Debian wants it:
# make-man.sh OUT.1.gz PROGRAM_DIR PROGRAM INCLUDE [files]
set -eu
out=$1 dir=$2 program=$3 include=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$include" > "$work/include.h2m"
[ "${5:-}" = files ] && cat "$here/files-common.h2m" >> "$work/include.h2m"
# Started by name from PATH, so the usage lines name the program, not the build tree.
PATH="$dir:$PATH" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
  help2man --no-info --section=1 --manual="User Commands" --source=Tessarin \
  --include="$work/include.h2m" --output="$work/page.1" "$program"
gzip -9n -c "$work/page.1" > "$out"
