#!/usr/bin/env bash
# The LV2 bundle as LV2's own tools see it: lv2info describes it completely, and a small
# lilv host passes a WAV file through it bit-identical in several block sizes (and with the
# block bounds as Audacity gives them), and hears every parameter's value without moving any.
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
# Audacity 3.2 gives the block bounds as 8-byte atom:Int options; the plug-in must instantiate.
timeout 60 "$pass" --wide-block-length "$bundle" "$uri" "$work/in.wav" "$work/out-wide.wav" 512 \
  || { echo "FAIL: no instance with the block bounds as Audacity gives them" >&2; status=1; }
cmp "$work/in.wav" "$work/out-wide.wav" || { echo "FAIL: audio changed (Audacity's block bounds)" >&2; status=1; }

# The host learns every parameter's value in the first run and again when it sends patch:Get
# (hosts showed 0 until a parameter moved). Unrestored, the values are the TTL's defaults.
timeout 60 "$pass" --values "$work/values.txt" "$bundle" "$uri" "$work/in.wav" "$work/out-values.wav" 512
awk -v uri="$uri" '
  /^plug:/ { name = substr($1, 6); parameter = 0 }
  /a lv2:Parameter/ { parameter = 1 }
  /lv2:default/ && parameter { printf "%s:%s %.6f\n", uri, name, $2; parameter = 0 }
' "$bundle/dsp.ttl" | sort > "$work/defaults.txt"
[ "$(wc -l < "$work/defaults.txt")" -ge 108 ] || { echo "FAIL: fewer than 108 parameters in dsp.ttl" >&2; status=1; }
for phase in first get; do
  awk -v p="$phase" '$1 == p { print $2, $3 }' "$work/values.txt" | sort > "$work/values-$phase.txt"
  if ! diff "$work/defaults.txt" "$work/values-$phase.txt" > "$work/values-$phase.diff"; then
    echo "FAIL: the values reported ($phase) are not every parameter's default:" >&2
    head -n 20 "$work/values-$phase.diff" >&2
    status=1
  fi
done

[ "$status" -eq 0 ] && echo "PASS: lv2info, bit-identical pass-through, values reported after instantiation and patch:Get"
exit "$status"
