#!/usr/bin/env bash
# jalv.gtk3 1.6.6 with the LV2 on a private JACK server (dummy driver) and Xvfb display, and a
# stand-in console on loopback:
#   jalv.sh LV2-BUNDLE ZC-CONSOLE-SIM WORK
# The host sets Channel Fader to 0.25 at start-up (-c), asks for every value (patch:Get)
# and dumps the traffic (-d). Passes when:
# - the plug-in answers: after the host's patch:Get, every one of the 108 parameters comes
#   back as patch:Set, Channel Fader with the host's 0.25 (hosts showed 0 until a move);
# - the host's change reaches the console (setParameter ChFader 0.25 on the claimed channel);
# - a console move (ChFader 0.5) reaches the host as patch:Set;
# - jalv exits cleanly on SIGINT, the plug-in having written nothing to its output.
set -uo pipefail
bundle="$1" consoleSim="$2" work="$3"
uri="https://kor-pell.example/plugins/ZemlarkControl"
source "$(dirname "$0")/host-env.sh"
host_env_init jalv.lv2 "$work"
export LV2_PATH="$(dirname "$bundle")"
start_jack
start_xvfb

timeout 60 stdbuf -oL jalv.gtk3 -d -c ZemlarkControl_ChFader=0.25 "$uri" > "$work/jalv.log" 2>&1 &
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

grep -q '"type":"setParameter".*"channel":0,.*"id":"ChFader".*"value":0.25' "$work/console.log" \
  || fail "the host's Channel Fader (0.25) did not reach the console on channel 0"
echo "jalv.lv2: CHECK the host's change reached the console"

# After the host's patch:Get: a patch:Set per parameter, from the plug-in.
awk '
  /^## UI => Plugin/ { dir = "host" } /^## Plugin => UI/ { dir = "plugin" }
  /a patch:Get/ && dir == "host" { asked = 1 }
  /patch:property/ && dir == "plugin" && asked { property = $2 }
  /patch:value/ && dir == "plugin" && asked && property != "" { print property, $2; property = "" }
' "$work/jalv.log" > "$work/answers.txt"
count=$(awk '{ print $1 }' "$work/answers.txt" | sort -u | wc -l)
[ "$count" -ge 108 ] || fail "the plug-in answered patch:Get with $count parameters, not 108"
grep -q "ZemlarkControl:ChFader> \"0.25\"" "$work/answers.txt" \
  || fail "the answer for Channel Fader is not the host's 0.25: $(grep ChFader "$work/answers.txt" | head -n 3)"
echo "jalv.lv2: CHECK patch:Get answered for $count parameters, Channel Fader 0.25"

grep -q "ZemlarkControl:ChFader> \"0.5\"" "$work/answers.txt" || fail "the console's move (0.5) did not reach the host"
echo "jalv.lv2: CHECK the console's move reached the host"
if grep -E "Plugin Comms|host \"|Save State|setStateInformation|failed to lock" "$work/jalv.log"; then
  fail "the plug-in wrote to the host's output"
fi
echo "jalv.lv2: PASS"
