#!/usr/bin/env bash
# A session saved by release 1.60 (tests/daw/sessions, made with ardour7-lua: one track,
# the plug-in, Play lanes on "Compressor Thresold" and "Master REv 3") opens with the
# built plug-in: Ardour keeps lanes by parameter index, so both lanes come back with their
# points and state, under the corrected names.
#   saved-session.sh vst2|vst3 <plug-in> <session file> <ardour7-lua> <ardour lib dir> <work dir>
set -uo pipefail
format="$1" plugin="$(realpath "$2")" saved="$3" ardour_lua="$4" libdir="$5" work="$6"

rm -rf "$work" && mkdir -p "$work/home" "$work/session"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export ZEMLARK_CONSOLE_PORT=0 # nothing connects: any free port
export DISPLAY="/nonexistent/zc-tests-have-no-display:0" # no X server at all (tests/support/TestDisplay.h)
cp "$saved" "$work/session/saved.ardour"
case "$format" in
  vst2) export LXVST_PATH="$(dirname "$plugin")" VST3_PATH="$work/none" scanner=ardour-vst-scanner ;;
  vst3) export VST3_PATH="$(dirname "$plugin")" LXVST_PATH="$work/none" scanner=ardour-vst3-scanner ;;
  *) echo "saved-session.sh: format must be vst2 or vst3" >&2; exit 2 ;;
esac
LD_LIBRARY_PATH="$libdir" timeout 60 "$libdir/$scanner" -q -f "$plugin" > "$work/scan.log" 2>&1 \
  || { cat "$work/scan.log"; echo "FAIL: Ardour's scanner"; exit 1; }
ZC_SESSION_DIR="$work/session" ZC_SESSION_NAME=saved timeout -k 5 90 "$ardour_lua" \
  "$(dirname "$0")/saved-session.lua" > "$work/ardour.log" 2>&1
grep '^ZCSAVED' "$work/ardour.log"

status=0
points="0:0.20 48000:0.70 96000:0.40"
play=4 # ARDOUR.AutoState.Play
for lane in "22 Compressor Threshold" "104 Master Rev 3"; do
  read -r id name <<< "$lane"
  grep -qxF "ZCSAVED id=$id name=$name state=$play points=$points" "$work/ardour.log" \
    || { echo "FAIL: expected lane $id \"$name\" in Play with $points"; status=1; }
done
grep -qx "ZCSAVED END" "$work/ardour.log" || { tail -n 40 "$work/ardour.log"; echo "FAIL: the session script did not end"; status=1; }
[ "$status" -eq 0 ] && echo "PASS: the $format session saved by 1.60 opens with its lanes under the corrected names"
exit "$status"
