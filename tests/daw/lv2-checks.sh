#!/usr/bin/env bash
# The LV2 bundle as LV2's own tools see it: lv2info describes it completely, and a small
# lilv host passes a WAV file through it bit-identical in several block sizes.
#   lv2-checks.sh <bundle dir> <zc-lv2-pass> <work dir>
set -euo pipefail
bundle="$1" pass="$2" work="$3"
uri="https://kor-pell.example/plugins/ZemlarkControl"

rm -rf "$work" && mkdir -p "$work"
export HOME="$work" ZEMLARK_CONSOLE_PORT=0
export LV2_PATH="$(dirname "$bundle")"

timeout 60 lv2info "$uri" > "$work/lv2info.txt"
status=0
for line in "Name: *ZemlarkControl" "Author: *KOR-Pell" "Symbol: *audio_in_1" "Symbol: *audio_in_2" \
            "Symbol: *audio_out_1" "Symbol: *audio_out_2" "urid#map" "options#options" "state#interface"; do
  if ! grep -q -- "$line" "$work/lv2info.txt"; then
    echo "FAIL: lv2info does not show: $line" >&2
    status=1
  fi
done

"$pass" --noise "$work/in.wav" 2 48000 96000
for block in 64 512 1000 4096; do
  timeout 60 "$pass" "$bundle" "$uri" "$work/in.wav" "$work/out-$block.wav" "$block"
  if ! cmp "$work/in.wav" "$work/out-$block.wav"; then
    echo "FAIL: audio changed on its way through the plug-in ($block-sample blocks)" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "PASS: lv2info and bit-identical pass-through"
exit "$status"
