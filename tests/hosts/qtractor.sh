#!/usr/bin/env bash
# Qtractor 0.9.31 with the plug-in on one audio track, on a private JACK server (dummy driver)
# and Xvfb display, with a stand-in console on loopback:
#   qtractor.sh vst2|lv2 PLUGIN ZC-CONSOLE-SIM ALSA-SEQ-SHIM WORK
# PLUGIN is the VST2 .so or the LV2 bundle. Without /dev/snd there is no ALSA sequencer: the shim
# (LD_PRELOAD) gives Qtractor an empty one, else it will not start its audio engine.
# Qtractor saves its session on SIGUSR1 (its LADISH support) and closes it on SIGTERM; the
# saved .qtr holds the host's parameter values (VST2) and the plug-in's state (both formats).
# Two runs of Qtractor:
# 1. load: a hand-written session with Channel Fader 0.1875 and Channel Cut on (VST2: the
#    host's saved parameter values, which Qtractor sets after instantiating; LV2: the saved
#    plug-in state). Passes when the session Qtractor saves right after loading holds them
#    (VST2: Qtractor's values and the plug-in's state), the console attached to the plug-in
#    receives them on the claimed channel, the console's fader move (0.5) reaches the host
#    (the session saved afterwards holds it: VST2 in Qtractor's values and the state, LV2 in
#    the state), for VST2 a change made in Qtractor (its MIDI controller mapped to Channel
#    Fader, fed through the shim) reaches the console and Qtractor's saved value, Qtractor
#    ends cleanly on SIGTERM and the console sees the channel freed.
# 2. restore: Qtractor opens the session it saved. Passes when, as after the load, the
#    session saved right away holds the restored values and the console receives them,
#    audio passes through Qtractor and the plug-in unchanged (jack_metro in, jack_rec on
#    both sides), the session saved at the end still holds the values (VST2: Qtractor's
#    equal to the plug-in's), and Qtractor again ends cleanly with the channel freed.
# Both runs: the plug-in writes nothing to Qtractor's output, and no core is left. Every wait
# is bounded (the longest, 70 s, for the console to get the values), so a hang fails the run
# well within ctest's limit and everything started is stopped in order.
set -uo pipefail
format="$1" plugin="$2" consoleSim="$3" shim="$4" work="$5"
here="$(cd "$(dirname "$0")" && pwd)"
session_tool=("python3" "$here/host-session.py")
source "$here/host-env.sh"
host_env_init "qtractor.$format" "$work"
case "$format" in
  vst2) export VST_PATH="$(dirname "$plugin")" LV2_PATH="$work/none" ;;
  lv2) export LV2_PATH="$(dirname "$plugin")" VST_PATH="$work/none" ;;
  *) echo "qtractor.sh: vst2 or lv2" >&2; exit 2 ;;
esac
export LADSPA_PATH="$work/none" DSSI_PATH="$work/none" CLAP_PATH="$work/none"
start_jack
start_xvfb
ulimit -c unlimited 2>/dev/null
cd "$work" || fail "no work folder"
# Qtractor shows its standard output and error in its Messages pane by default: kept in the
# log instead, where the plug-in's silence is checked.
mkdir -p "$XDG_CONFIG_HOME/rncbc.org"
printf '[Options]\nDisplay\\StdoutCapture=false\n' > "$XDG_CONFIG_HOME/rncbc.org/Qtractor.conf"

# Waits up to $2 seconds for the extended regex $1 in file $3, while process $4 runs.
wait_for() {
  local pattern="$1" seconds="$2" file="$3" pid="$4"
  for _ in $(seq 1 $((seconds * 10))); do
    grep -Eq "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { grep -Eq "$pattern" "$file" 2>/dev/null; return; }
    sleep 0.1
  done
  return 1
}

# Qtractor's value and the plug-in's saved state for CONTROL in SESSION, "HOST STATE" ("-": none).
saved_values() {
  local session="$1" control="$2"
  "${session_tool[@]}" values "$session" > "$session.values" || fail "cannot read $session"
  awk -v c="$control" '$1 == "host" && $2 == c { host = $3 } $1 == "state" && $2 == c { state = $3 }
    END { print (host == "" ? "-" : host), (state == "" ? "-" : state) }' "$session.values"
}

same_value() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(a != "" && b != "" && d < 1e-4 && d > -1e-4) }'; }

# Whether the console received CONTROL on channel 0 with VALUE (within 1e-4) in FILE.
console_got() {
  local control="$1" value="$2" file="$3"
  grep -E "\"dir\":\"in\",\"type\":\"setParameter\",\"channel\":0,.*\"id\":\"$control\"" "$file" \
    | sed -n 's/.*"value":\([-0-9.e]*\).*/\1/p' \
    | awk -v v="$value" '{ d = $1 - v; if (d < 1e-4 && d > -1e-4) found = 1 } END { exit !found }'
}

# Qtractor saves the session file it opened on SIGUSR1; the copy is saved-NAME.qtr.
save_session() {
  local session="$1" name="$2"
  cp "$session" "$session.before"
  kill -USR1 "$qtractor_pid"
  for _ in $(seq 1 200); do
    grep -q '</session>' "$session" && ! cmp -s "$session" "$session.before" && break
    sleep 0.1
  done
  cmp -s "$session" "$session.before" && fail "$name: Qtractor did not save the session on SIGUSR1"
  cp "$session" "$work/saved-$name.qtr"
}

# Audio through Qtractor: a metronome into its Master input, which the track monitors through
# the plug-in to the Master output; both recorded in the same cycles must be equal.
check_audio() {
  local run="$1" port
  jack_metro -n metro -b 600 -f 1000 -A 0.5 -D 20 > "$work/metro.log" 2>&1 &
  host_pids+=($!)
  for _ in $(seq 1 100); do jack_lsp 2>/dev/null | grep -q '^metro:600_bpm$' && break; sleep 0.1; done
  for port in 1 2; do
    jack_connect metro:600_bpm "Qtractor:Master/in_$port" || fail "$run: cannot feed Qtractor's Master/in_$port"
  done
  timeout 30 jack_rec -f "$work/audio-$run.wav" -d 2 -b 32 metro:600_bpm Qtractor:Master/out_1 Qtractor:Master/out_2 \
    > "$work/jack_rec.log" 2>&1 || fail "$run: the recording failed"
  # Anything else feeding the Master input would be mixed in.
  jack_lsp -c > "$work/connections-$run.txt" 2>&1
  awk '/^[^ ]/ { port = $0 } /^ / && port ~ /^Qtractor:Master\/in_/ && $1 != "metro:600_bpm" { bad = 1 } END { exit bad }' \
    "$work/connections-$run.txt" || fail "$run: Qtractor's Master input has other sources: $(cat "$work/connections-$run.txt")"
  local result; result=$("${session_tool[@]}" same-audio "$work/audio-$run.wav" 2>&1) \
    || fail "$run: the audio through Qtractor and the plug-in changed: $result"
  echo "qtractor.$format: CHECK $run: audio through the plug-in unchanged ($result)"
}

# Waits up to $1 seconds until the plug-in listens for the console (it is loaded), while
# process $2 runs.
wait_listening() {
  local seconds="$1" pid="$2" hex
  hex=$(printf ':%04X' "$ZEMLARK_CONSOLE_PORT")
  for _ in $(seq 1 $((seconds * 10))); do
    awk -v p="$hex" 'NR > 1 && substr($2, length($2) - 4) == p && $4 == "0A" { f = 1 } END { exit !f }' \
      /proc/net/tcp /proc/net/tcp6 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The values in the session saved as NAME equal the expected ones (file EXPECTED): the
# plug-in's state, and for VST2 Qtractor's own values too.
check_saved() {
  local name="$1" expected_file="$2" control expected host state
  while read -r control expected; do
    read -r host state <<< "$(saved_values "$work/saved-$name.qtr" "$control")"
    same_value "$state" "$expected" || fail "$name: the plug-in's saved state holds $control $state, not $expected"
    if [ "$format" = vst2 ]; then
      same_value "$host" "$expected" || fail "$name: Qtractor's saved $control is $host, not $expected"
    fi
  done < "$expected_file"
}

# One Qtractor run on SESSION: once the plug-in is loaded the session is saved and the host's
# and plug-in's values checked; the console attaches and checks the values, optionally moves
# the fader (MOVE); the session is saved (SIGUSR1). With CC, Qtractor's MIDI controller
# mapped to Channel Fader is moved to CC (0-127) and the session saved again. With AUDIO,
# audio is passed through. Then Qtractor is closed (SIGTERM).
run_qtractor() {
  local run="$1" session="$2" move="$3" cc="$4" audio="${5:-}"
  local console="$work/console-$run.log"
  {
    echo "0 wait values 60"
    [ -n "$move" ] && printf '%s\n' "+0.5 touch 0 ChFader on" "+0.1 move 0 ChFader $move" "+0.1 touch 0 ChFader off"
    echo "+0.5 mark console done"
    echo "+0 wait dropped 90"
    echo "+0 quit"
  } > "$work/console-$run.script"

  LD_PRELOAD="$shim" ZC_SEQ_SHIM_INPUT="$work/midi-in" qtractor "$session" > "$work/qtractor-$run.log" 2>&1 &
  qtractor_pid=$!
  host_pids+=("$qtractor_pid")
  wait_listening 60 "$qtractor_pid" || fail "$run: the plug-in did not load in Qtractor"
  save_session "$session" "$run-loaded"
  check_saved "$run-loaded" "$work/expected-$run"
  echo "qtractor.$format: CHECK $run: after loading, the saved values are the session's$([ "$format" = vst2 ] && echo ", Qtractor's equal to the plug-in's")"
  "$consoleSim" "$ZEMLARK_CONSOLE_PORT" --json --quiet-heartbeats --wait-seconds 60 \
    --script "$work/console-$run.script" > "$console" 2>&1 &
  local console_pid=$!
  host_pids+=("$console_pid")

  wait_for '"event":"mark".*console done' 70 "$console" "$qtractor_pid" \
    || fail "$run: the console did not get the plug-in's values (Qtractor running: $(kill -0 "$qtractor_pid" 2>/dev/null && echo yes || echo no))"
  local control expected
  while read -r control expected; do
    console_got "$control" "$expected" "$console" \
      || fail "$run: the console did not receive $control $expected on channel 0: $(grep -E "\"id\":\"$control\"" "$console" | head -n 3)"
  done < "$work/expected-$run"
  echo "qtractor.$format: CHECK $run: the console received the session's values on channel 0"
  [ -n "$audio" ] && check_audio "$run"
  save_session "$session" "$run"

  if [ -n "$cc" ]; then
    local value; value=$(awk -v cc="$cc" 'BEGIN { print cc / 127 }')
    timeout 5 sh -c 'echo "cc Master 0 85 $1" > "$2"' sh "$cc" "$work/midi-in" || fail "$run: Qtractor took no MIDI input"
    for _ in $(seq 1 100); do
      console_got ChFader "$value" "$console" && break
      sleep 0.1
    done
    console_got ChFader "$value" "$console" \
      || fail "$run: Qtractor's Channel Fader moved by its MIDI controller ($cc: $value) did not reach the console"
    echo "qtractor.$format: CHECK $run: a change made in the host (MIDI controller $cc: $value) reached the console"
    save_session "$session" "$run-host"
  fi

  kill -TERM "$qtractor_pid"
  local status=""
  for _ in $(seq 1 300); do
    kill -0 "$qtractor_pid" 2>/dev/null || { wait "$qtractor_pid"; status=$?; break; }
    sleep 0.1
  done
  if [ -z "$status" ]; then
    import -window root "$work/stuck-$run.png" 2>/dev/null
    fail "$run: Qtractor did not end within 30 s of SIGTERM (screenshot stuck-$run.png)"
  fi
  [ "$status" -eq 0 ] || fail "$run: Qtractor exited with status $status"
  wait_for '"what":"dropped","ok":true' 10 "$console" "$console_pid" \
    || fail "$run: the console was not dropped when Qtractor ended"
  wait "$console_pid" 2>/dev/null
  # The last channel usage the console got: none in use.
  grep '"type":"channelUsage"' "$console" | tail -n 1 | grep -q '"channels":\[\]' \
    || fail "$run: the last channel usage before Qtractor ended still claims a channel: $(grep '"type":"channelUsage"' "$console" | tail -n 1)"
  echo "qtractor.$format: CHECK $run: Qtractor ended cleanly and the channel was freed"
  if plugin_lines_in "$work/qtractor-$run.log"; then
    fail "$run: the plug-in wrote to Qtractor's output"
  fi
}

# VST2: Qtractor maps Channel Fader to a MIDI controller, moved to 32 after the console's move.
# LV2: Qtractor 0.9.31 keeps the plug-in's properties out of its parameters (its session lists
# only the two control ports), so no controller can be mapped to one here: no host change.
mkfifo "$work/midi-in" || fail "cannot make the MIDI input FIFO"
if [ "$format" = vst2 ]; then
  "${session_tool[@]}" write vst2 "$plugin" "$work/zc.qtr" ChFader=0.1875 ChCut=1
  host_cc=32 final=$(awk 'BEGIN { print 32 / 127 }')
else
  "${session_tool[@]}" write lv2 "$plugin" "$work/zc.qtr" black=0 channel=0 ChFader=0.1875 ChCut=1
  host_cc="" final=0.5
fi
printf 'ChFader 0.1875\nChCut 1\n' > "$work/expected-load"
run_qtractor load "$work/zc.qtr" 0.5 "$host_cc"

read -r host state <<< "$(saved_values "$work/saved-load.qtr" ChFader)"
same_value "$state" 0.5 || fail "load: the saved plug-in state holds Channel Fader $state, not the console's 0.5"
if [ "$format" = vst2 ]; then
  same_value "$host" 0.5 || fail "load: Qtractor's saved Channel Fader is $host, not the console's 0.5"
  echo "qtractor.$format: CHECK load: the console's move reached the host (saved value $host, state $state)"
  read -r host state <<< "$(saved_values "$work/saved-load-host.qtr" ChFader)"
  same_value "$host" "$final" && same_value "$state" "$final" \
    || fail "load: after the host's change the session holds Channel Fader $host (host) and $state (plug-in), not $final"
else
  echo "qtractor.$format: CHECK load: the console's move reached the plug-in's saved state ($state)"
fi

printf 'ChFader %s\nChCut 1\n' "$final" > "$work/expected-restore"
run_qtractor restore "$work/zc.qtr" "" "" audio
check_saved restore "$work/expected-restore"
echo "qtractor.$format: CHECK restore: the restored values are the host's and the plug-in's"

cores=$(find "$work" -name 'core*' -type f | head -n 3)
[ -z "$cores" ] || fail "core files left: $cores"
echo "qtractor.$format: PASS"
