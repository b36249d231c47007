#!/usr/bin/env bash
# Checks the Debian packages of a build as a user's machine would see them:
# scripts/check-packages.sh [BUILD_DIR]
# lintian, desktop-file-validate, appstreamcli, the icons, the manual pages, systemd-analyze
# on the units, and every program's --help and --version, all on the unpacked packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
debs=("$build"/packages/*.deb)
[ -e "${debs[0]}" ] || { echo "no packages under $build/packages"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
problem() { echo "FAILED: $*"; failed=1; }

# Warnings lintian may give, each named in the README with its reason (none today).
allowed_warnings=""
echo "-- lintian"
status=0
report=$(lintian --fail-on error,warning ${allowed_warnings:+--suppress-tags "$allowed_warnings"} \
  "${debs[@]}" 2>&1) || status=$?
grep -v "running with root privileges" <<<"$report" || true
[ $status -eq 0 ] || problem "lintian"

pkgroot=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$pkgroot"; done

echo "-- desktop entry and metainfo"
for f in "$pkgroot"/usr/share/applications/*.desktop; do
  desktop-file-validate "$f" || problem "desktop-file-validate $(basename "$f")"
done
for f in "$pkgroot"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net "$f" || problem "appstreamcli $(basename "$f")"
done

echo "-- icons"
icon=$(sed -n 's/^Icon=//p' "$pkgroot"/usr/share/applications/*.desktop)
[ -f "$pkgroot/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || problem "no scalable icon $icon"
for size in 16 22 24 32 48 64 128 256 512; do
  png=$pkgroot/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || problem "icon $png is ${dims:-missing}"
done

echo "-- programs and manual pages"
for program in "$pkgroot"/usr/bin/*; do
  name=$(basename "$program")
  "$program" --help >/dev/null 2>&1 || problem "$name --help"
  version=$("$program" --version 2>/dev/null) || problem "$name --version"
  [[ "$version" == *[0-9].[0-9]* ]] || problem "$name --version printed '$version'"
  page=$pkgroot/usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || { problem "no manual page for $name"; continue; }
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || problem "man $name: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION FILES; do
    grep -q "^$section" <<<"$text" || problem "man $name has no $section"
  done
  grep -q -- "--version" <<<"$text" || problem "man $name does not name --version"
done

echo "-- systemd units"
mkdir "$work/units"
for unit in "$pkgroot"/usr/lib/systemd/system/*.service; do
  # Verified against the unpacked program and manual pages, not the machine's.
  sed "s|^ExecStart=/usr/bin/|ExecStart=$pkgroot/usr/bin/|" "$unit" > "$work/units/$(basename "$unit")"
done
cp "$work/units/tessarin-headless@.service" "$work/units/tessarin-headless@check.service"
MANPATH=$pkgroot/usr/share/man systemd-analyze verify "$work"/units/*.service ||
  problem "systemd-analyze verify"
[ -f "$pkgroot/usr/lib/sysusers.d/tessarin.conf" ] || problem "no sysusers.d file"

[ $failed -eq 0 ] && echo "packages checked: ${debs[*]##*/}"
exit $failed
