#!/usr/bin/env bash
# Fetches the four tree-sitter grammars the code unit compiles, at pinned
# versions, from the npm registry with `npm pack`, checks each package
# against its recorded SHA-512, and unpacks its generated parser, scanner,
# headers and licence into deps/tree-sitter/LANG/ (ignored by git). A
# missing or mismatched package fails. Quiet and quick when all four are
# already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

grammars=(
  "c tree-sitter-c 0.23.4 869df162e59bb9305a9c7130ac0c4e0610e3770883d64deed97a559a9164e46749263ecdda3adc178e6162b64f730b808cd5dd2f4d58146ed348b7663e2da5ca"
  "javascript tree-sitter-javascript 0.23.1 fdb9e16eb4c3f5fad46074138989cf731c87391230d79ec44416ba76acda2b1bd1ff1dcf0b863377e0f5a5920c4baccd836bf76bc059d282bb8c7aac428f5f58"
  "python tree-sitter-python 0.23.6 c8833dcf4a31288c53edb02d3ce860a1597a8135e59a5221b9eee58854f8a013c5fe585aec76b8750052f3602fea130c459a159c5248f0cea62fe4b05a82c3dc"
  "rust tree-sitter-rust 0.23.3 b8b7592752b6e84b894c1309973d65b53960ee72720184e17e8b9782281fe62c4a39ab0e2f9c0dad10a9b964ec97aac370a9592bd517f9a9e714ba8ffe4721c1"
)

work=""
cleanup() { if [ -n "$work" ]; then rm -rf "$work"; fi; }
trap cleanup EXIT

for row in "${grammars[@]}"; do
  read -r lang package version sum <<<"$row"
  dest="deps/tree-sitter/$lang"
  # The recorded sum of the package already unpacked there.
  if [ -f "$dest/.sha512" ] && [ "$(cat "$dest/.sha512")" = "$sum" ]; then continue; fi
  [ -z "$work" ] && work=$(mktemp -d)
  if ! (cd "$work" && npm pack --silent "$package@$version" >/dev/null 2>&1); then
    echo "fetch-grammars.sh: npm pack $package@$version failed" >&2
    exit 1
  fi
  archive="$work/$package-$version.tgz"
  if [ ! -f "$archive" ] || [ "$(sha512sum "$archive" | cut -d' ' -f1)" != "$sum" ]; then
    echo "fetch-grammars.sh: $package@$version does not match its recorded sha512" >&2
    exit 1
  fi
  unpacked="$work/$lang"
  mkdir -p "$unpacked"
  tar -xzf "$archive" -C "$unpacked" package/LICENSE package/src
  rm -rf "$dest"
  mkdir -p "$dest/tree_sitter"
  cp "$unpacked/package/src/parser.c" "$unpacked/package/LICENSE" "$dest/"
  [ -f "$unpacked/package/src/scanner.c" ] && cp "$unpacked/package/src/scanner.c" "$dest/"
  cp "$unpacked/package/src/tree_sitter/"*.h "$dest/tree_sitter/"
  echo "$sum" >"$dest/.sha512"
done
