#!/usr/bin/env bash
# jalv.gtk3 1.6.6 with the LV2 on a private JACK server (dummy driver) and Xvfb display, and a
# stand-in console on loopback:
#   jalv.sh LV2-BUNDLE ZC-CONSOLE-SIM WORK [set|restore]
# set (the default): the host sets Channel Fader to 0.25 at start-up (-c). restore: the host
# loads a saved state (-l) with Channel Fader 0.1875 and Channel Cut on (the defaults are
# 0.765 and off). The host asks for every value (patch:Get) and dumps the traffic (-d).
# Passes when:
# - the plug-in answers: after the host's patch:Get, every one of the 108 parameters comes
#   back as patch:Set, the first answers for those controls with the host's (set) or the
#   restored (restore) values (hosts showed 0 until a move);
# - those values reach the console (setParameter on the claimed channel);
# - a console move (ChFader 0.5) reaches the host as patch:Set;
# - jalv exits cleanly on SIGINT, the plug-in having written nothing to its output.
set -uo pipefail
bundle="$1" consoleSim="$2" work="$3" mode="${4:-set}"
uri="https://kor-pell.example/plugins/ZemlarkControl"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/host-env.sh"
host_env_init "jalv.lv2.$mode" "$work"
export LV2_PATH="$(dirname "$bundle")"
case "$mode" in
  set) host_args=(-c ZemlarkControl_ChFader=0.25) expected="ChFader=0.25" ;;
  restore)
    expected="ChFader=0.1875 ChCut=1"
    # shellcheck disable=SC2086 # one word per control
    python3 "$here/host-session.py" lv2-state "$work/state" black=0 channel=0 $expected || fail "cannot write the saved state"
    host_args=(-l "$work/state") ;;
  *) echo "jalv.sh: set or restore" >&2; exit 2 ;;
esac
start_jack
start_xvfb

timeout 60 stdbuf -oL jalv.gtk3 -d "${host_args[@]}" "$uri" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
host_pids+=("$jalv_pid")

# The console: attach, let the instance claim and send its values, move its fader.
cat > "$work/console.script" <<'SCRIPT'
0 wait values 30
+2 mark moving
+0 touch 0 ChFader on
+0.1 move 0 ChFader 0.5
+0.1 touch 0 ChFader off
+3 quit
SCRIPT
timeout 60 "$consoleSim" "$ZEMLARK_CONSOLE_PORT" --json --quiet-heartbeats --wait-seconds 30 \
  --script "$work/console.script" > "$work/console.log" 2>&1 \
  || fail "the console did not run its script"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 is gone"
kill -INT "$jalv_pid"
wait "$jalv_pid"; status=$?
[ "$status" -eq 0 ] || fail "jalv.gtk3 exited with status $status"

for pair in $expected; do
  grep -Eq "\"type\":\"setParameter\".*\"channel\":0,.*\"id\":\"${pair%=*}\".*\"value\":${pair#*=}[,}]" "$work/console.log" \
    || fail "the host's ${pair%=*} (${pair#*=}) did not reach the console on channel 0"
done
echo "jalv.lv2.$mode: CHECK the host's values ($expected) reached the console"

# After the host's patch:Get: a patch:Set per parameter, from the plug-in.
awk '
  /^## UI => Plugin/ { dir = "host" } /^## Plugin => UI/ { dir = "plugin" }
  /a patch:Get/ && dir == "host" { asked = 1 }
  /patch:property/ && dir == "plugin" && asked { property = $2 }
  /patch:value/ && dir == "plugin" && asked && property != "" { print property, $2; property = "" }
' "$work/jalv.log" > "$work/answers.txt"
count=$(awk '{ print $1 }' "$work/answers.txt" | sort -u | wc -l)
[ "$count" -ge 108 ] || fail "the plug-in answered patch:Get with $count parameters, not 108"
for pair in $expected; do
  first=$(awk -v p="<$uri:${pair%=*}>" '$1 == p { gsub(/"|\^\^.*/, "", $2); print $2; exit }' "$work/answers.txt")
  awk -v a="$first" -v b="${pair#*=}" 'BEGIN { exit !(a != "" && a + 0 == b + 0) }' \
    || fail "the first answer for ${pair%=*} is \"$first\", not the host's ${pair#*=}"
done
echo "jalv.lv2.$mode: CHECK patch:Get answered for $count parameters, first with $expected"

grep -q "ZemlarkControl:ChFader> \"0.5\"" "$work/answers.txt" || fail "the console's move (0.5) did not reach the host"
echo "jalv.lv2.$mode: CHECK the console's move reached the host"
if plugin_lines_in "$work/jalv.log"; then
  fail "the plug-in wrote to the host's output"
fi
echo "jalv.lv2.$mode: PASS"
