#!/bin/sh
# Builds the package of a build tree with CPack and checks what it holds: the Debian package of a
# Linux build (program, manual page, README, changelogs, the licence as Debian's copyright file,
# dependencies), which lintian must pass with nothing to say but that the default maintainer's
# address reaches no one; or the zip of the Windows build (Varnholt.exe, the README and the
# licence, nothing else). The packaged program must run and write its usage.
# Usage: package_test.sh <build directory> <source directory> deb|zip
set -eu
build=$1
source=$2
kind=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

usage=$(printf 'Varnholt 0.1\r\nPSD sprite sheets to Filmstrip cursor strips, by the Varnholt developers\r\n\r\n  USAGE: \r\n    Varnholt <file.psd|file.psb>\r\n_')

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }

case $kind in
deb)
  package=$(ls "$scratch"/out/*.deb)
  dpkg-deb -c "$package" | awk '{print $6}' | grep -v '/$' | sort >"$scratch/files"
  printf '%s\n' ./usr/bin/varnholt ./usr/share/doc/varnholt/README.md ./usr/share/doc/varnholt/changelog.Debian.gz \
    ./usr/share/doc/varnholt/changelog.gz ./usr/share/doc/varnholt/copyright ./usr/share/lintian/overrides/varnholt \
    ./usr/share/man/man1/varnholt.1.gz >"$scratch/expected"
  diff -u "$scratch/expected" "$scratch/files" || fail "files of the Debian package"
  [ "$(basename "$package")" = varnholt_0.1-1_amd64.deb ] || fail "package file $(basename "$package")"
  [ "$(dpkg-deb -f "$package" Package)" = varnholt ] || fail "package name"
  [ "$(dpkg-deb -f "$package" Version)" = 0.1-1 ] || fail "version $(dpkg-deb -f "$package" Version)"
  dpkg-deb -f "$package" Depends | grep -q 'libc6' || fail "Depends: $(dpkg-deb -f "$package" Depends)"
  dpkg-deb -x "$package" "$scratch/root"
  doc=$scratch/root/usr/share/doc/varnholt
  gzip -dc "$scratch/root/usr/share/man/man1/varnholt.1.gz" >"$scratch/manual"
  [ "$(sed -n 2p "$scratch/manual")" = '.TH VARNHOLT 1 "2026" "Varnholt 0.1" "User Commands"' ] ||
    fail "manual page title: $(sed -n 2p "$scratch/manual")"
  sed 's/Varnholt 0\.1/Varnholt @PROJECT_VERSION@/' "$scratch/manual" | cmp - "$source/doc/varnholt.1.in" ||
    fail "manual page"
  gzip -dc "$doc/changelog.gz" | cmp - "$source/CHANGELOG.md" || fail "changelog.gz"
  [ "$(gzip -dc "$doc/changelog.Debian.gz" | head -n 1)" = 'varnholt (0.1-1) unstable; urgency=medium' ] ||
    fail "changelog.Debian.gz: $(gzip -dc "$doc/changelog.Debian.gz" | head -n 1)"
  [ "$(gzip -dc "$doc/changelog.Debian.gz" | sed -n 's/^ -- \(.*>\)  .*/\1/p')" = "$(dpkg-deb -f "$package" Maintainer)" ] ||
    fail "the changelog's maintainer is not the package's"
  # The licence paragraph of the copyright file, its indent and dots undone, is LICENSE's text.
  [ "$(head -n 1 "$doc/copyright")" = 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
    fail "copyright: not machine-readable"
  grep -qx 'Copyright: 2026 The Varnholt developers' "$doc/copyright" || fail "copyright: holder"
  sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$scratch/licence"
  sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" | diff -u - "$scratch/licence" || fail "copyright: licence text"
  # Errors and warnings only, and of those only the address of the default maintainer is let pass.
  command -v lintian >/dev/null || fail "lintian is not installed (scripts/run-tests installs it)"
  lintian --fail-on error,warning --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog \
    "$package" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian"; }
  output=$(cd "$scratch" && "$scratch/root/usr/bin/varnholt" </dev/null; printf _)
  ;;
zip)
  package=$(ls "$scratch"/out/*.zip)
  python3 -m zipfile -l "$package" | awk 'NR > 1 {print $1}' | sort >"$scratch/files"
  printf '%s\n' LICENSE README.md Varnholt.exe >"$scratch/expected"
  diff -u "$scratch/expected" "$scratch/files" || fail "files of the zip"
  python3 -m zipfile -e "$package" "$scratch/root"
  cmp "$scratch/root/README.md" "$source/README.md" || fail "README"
  cmp "$scratch/root/LICENSE" "$source/LICENSE" || fail "LICENSE"
  output=$(cd "$scratch" && wine "$scratch/root/Varnholt.exe" </dev/null; printf _)
  ;;
*)
  fail "unknown kind $kind"
  ;;
esac
[ "$output" = "$usage" ] || fail "the packaged program writes: $output"
echo "package $(basename "$package") holds what it should"
