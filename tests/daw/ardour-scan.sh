#!/usr/bin/env bash
# Ardour 7's own plug-in scanner indexes the built plug-in and reports its identity.
#   ardour-scan.sh vst2|vst3 <plug-in path> <ardour lib dir> <work dir>
set -euo pipefail
format="$1" plugin="$(realpath "$2")" libdir="$3" work="$4"

rm -rf "$work" && mkdir -p "$work"
export XDG_CACHE_HOME="$work/cache" HOME="$work"
export ZEMLARK_CONSOLE_PORT=0 # the scanner instantiates the plug-in: never the console's port
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

case "$format" in
  vst2) scanner="$libdir/ardour-vst-scanner";  ext=v2i
        expect=('id="1383493995"' 'name="ZemlarkControl"' 'creator="KOR-Pell"' 'category="Effect"'
                'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="0"' 'n_midi_outputs="0"' 'is_instrument="0"'
                'can_process_replace="1"' 'has_editor="1"') ;;
  vst3) scanner="$libdir/ardour-vst3-scanner"; ext=v3i
        expect=('name="ZemlarkControl"' 'vendor="KOR-Pell"' 'version="1.60.0"' 'uid="[0-9A-F]*5276716B"'
                'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="0"' 'n_midi_outputs="0"') ;;
  *) echo "unknown format $format" >&2; exit 2 ;;
esac

timeout 60 "$scanner" -f "$plugin" | tee "$work/scanner.log"
cache="$(find "$work/cache" -name "*.$ext" | head -1)"
if [ -z "$cache" ]; then
  echo "FAIL: the scanner wrote no cache file" >&2
  exit 1
fi
cat "$cache"
status=0
for attribute in "${expect[@]}"; do
  if ! grep -q -- "$attribute" "$cache"; then
    echo "FAIL: the scanner's entry lacks $attribute" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "PASS: Ardour's $format scanner reports the identity"
exit "$status"
