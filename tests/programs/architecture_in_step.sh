#!/usr/bin/env bash
# The layer picture of docs/architecture.md (its mermaid block) against the layers the build makes:
#   architecture_in_step.sh BUILD/layer-edges.txt docs/architecture.md
# Fails, naming the links that differ, when a layer or a link was added or removed on one side only.
set -euo pipefail
built=$1
doc=$2
fence='```'
drawn=$(sed -n "/^${fence}mermaid\$/,/^${fence}\$/p" "$doc" | sed -n 's/^ *\([a-z_]*\) --> \([a-z_]*\) *$/\1 --> \2/p' | sort)
made=$(sort "$built")
[ -n "$drawn" ] || { echo "architecture_in_step: no layer links in the mermaid block of $doc" >&2; exit 1; }
if [ "$drawn" != "$made" ]; then
  echo "architecture_in_step: the picture in $doc and the build disagree (< build only, > picture only):" >&2
  diff <(echo "$made") <(echo "$drawn") | grep '^[<>]' >&2 || true
  exit 1
fi
echo "architecture_in_step: $(wc -l <<<"$made") links, as built"
