#!/usr/bin/env bash
# info_options.sh PROGRAM VERSION: --version prints "NAME VERSION", --help prints a usage naming both
# options; both exit 0 with nothing on stderr. The program runs without a display and with Qt told
# to use X11, so a program that started Qt (and so might open a window) before answering fails.
set -uo pipefail
program=$1 version=$2
name=$(basename "$program")
fail() { echo "FAIL: $name $*" >&2; exit 1; }
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$program" "$@" >"$out" 2>"$err"
}
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

run --version || fail "--version exited $?: $(cat "$err")"
[ "$(cat "$out")" = "$name $version" ] || fail "--version printed '$(cat "$out")', not '$name $version'"
[ ! -s "$err" ] || fail "--version wrote to stderr: $(cat "$err")"

for help in --help -h; do
  run $help || fail "$help exited $?: $(cat "$err")"
  { grep -q -- '--version' "$out" && grep -q -- '--help' "$out"; } || fail "$help does not name --help and --version"
  [ ! -s "$err" ] || fail "$help wrote to stderr: $(cat "$err")"
done
echo "$name: --version and --help answered"
