#!/usr/bin/env bash
# One format of the DAW test: a headless Ardour 7 session (automation.lua) with the built
# plug-in on three tracks, and the stand-in console (zc-daw-console-driver) moving their
# faders in Touch, Latch and Write while rolling and in Touch while stopped, then checking
# what reaches the console from Ardour.
#
#   run-ardour.sh vst2|vst3|lv2 --driver EXE --script LUA --vst2 SO --vst3 BUNDLE --lv2 BUNDLE
#                 --ardour-lua EXE --ardour-libdir DIR --work DIR [--lv2-uri URI]
#
# Passes when Ardour runs every phase and step and exits normally, and:
# - every instance lists the 108 console controls with the control table's names and
#   defaults (LV2: properties "property-<URI>:<id>");
# - for VST2 and VST3, every track's fader follows the console in Off and its lane holds
#   points of the console's moves in Touch, Latch and Write (rolling) and Touch (stopped).
#   Ardour 7.3 does not pass LV2 plug-in-originated property changes on to its controls,
#   so for LV2 those phases only have to run with Ardour staying up;
# - identify: a fader set in Ardour reaches the console, on one channel per instance;
# - playback: fader lanes played in Play reach the console as the lanes' rising ramp;
# - remove: removing an instance releases its channel (the console's channel usage);
# - reopen: after save, close and load, the instances claim the channels they had and send
#   the values set before the save; for VST2 and VST3 Ardour's controls show them too
#   (Ardour 7.3 keeps no LV2 property values across a reopen).
# ZC_DAW_PHASES and ZC_DAW_STEPS replace the lists below (e.g. when chasing a crash).
# The whole run takes at most about 130 s (about 25 s when all goes well).
set -uo pipefail

format="${1:-}"; shift || true
driver="" script="" vst2="" vst3="" lv2="" ardour_lua="ardour7-lua" ardour_libdir="/usr/lib/ardour7" work=""
lv2_uri="https://kor-pell.example/plugins/ZemlarkControl"
while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver="$2" ;;
    --script) script="$2" ;;
    --vst2) vst2="$2" ;;
    --vst3) vst3="$(cd "$2" && pwd)" ;;
    --lv2) lv2="$2" ;;
    --ardour-lua) ardour_lua="$2" ;;
    --ardour-libdir) ardour_libdir="$2" ;;
    --work) work="$2" ;;
    --lv2-uri) lv2_uri="$2" ;;
    *) echo "run-ardour.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
case "$format" in vst2|vst3|lv2) ;; *) echo "run-ardour.sh: format must be vst2, vst3 or lv2" >&2; exit 2 ;; esac
[ -n "$work" ] && [ -x "$driver" ] && [ -f "$script" ] || { echo "run-ardour.sh: missing --work, --driver or --script" >&2; exit 2; }

tracks=3
ardour_seconds=100
# name:AutoState:roll|stop:console|surface, in order. Off and Play come first: the console
# reaches the controls without any automation being written. The surface phase moves the
# faders through Ardour's own touch path, for comparison with the console's stopped phase.
# ZC_DAW_PHASES replaces the list (e.g. one phase alone, when chasing a crash).
phases="${ZC_DAW_PHASES:-off:Off:roll:console play:Play:roll:console touch:Touch:roll:console latch:Latch:roll:console write:Write:roll:console stopped:Touch:stop:console surface:Touch:stop:surface}"
# After the phases, in this order (the others need identify: it finds each track's channel).
steps="${ZC_DAW_STEPS-identify playback remove reopen}"

rm -rf "$work"
mkdir -p "$work/home" "$work/run"
work="$(cd "$work" && pwd)"
run="$work/run"
# Ardour keeps its configuration and the scanners' caches under HOME (XDG folders).
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
# No X server: unset, the plug-in's framework would fall back to ":0.0" and use whatever
# server runs there (tests/support/TestDisplay.h).
export DISPLAY="/nonexistent/zc-tests-have-no-display:0"

# A port no socket on this machine uses now, below the kernel's range for automatic ports,
# which parallel tests get by binding port 0. Something could still take it before the
# plug-in binds (we cannot hand it a bound socket); then the driver either finds nothing
# listening or a peer that never sends the channels' values, and the run fails, not passes.
port_in_use() {
  local hex; hex=$(printf ':%04X' "$1")
  awk -v p="$hex" 'NR > 1 && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
auto_low=$(awk '{ print $1 }' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
[ "$auto_low" -gt 20000 ] 2>/dev/null || auto_low=32768
port=""
for _ in $(seq 1 50); do
  candidate=$(( 20000 + (RANDOM % (auto_low - 20000)) ))
  if [ "$candidate" -ne 12450 ] && ! port_in_use "$candidate"; then port="$candidate"; break; fi
done
[ -n "$port" ] || { echo "daw.$format: FAIL no free port found"; exit 1; }
# Every process that loads the plug-in (the scanners too) listens on this port, never 12450.
export ZEMLARK_CONSOLE_PORT="$port"

export LXVST_PATH="$(dirname "$vst2")" VST3_PATH="$(dirname "$vst3")" LV2_PATH="$(dirname "$lv2")"

fail() {
  echo "daw.$format: FAIL $*"
  for log in scan.log driver.log ardour.log; do
    [ -f "$work/$log" ] || continue
    echo "----- $log (last 120 lines) -----"
    tail -n 120 "$work/$log"
  done
  exit 1
}

started=$SECONDS
# ardour7-lua only reads the scanners' caches (entries older than the plug-in are ignored).
: > "$work/scan.log"
case "$format" in
  vst2) LD_LIBRARY_PATH="$ardour_libdir" timeout 20 "$ardour_libdir/ardour-vst-scanner" -q -f "$vst2" >> "$work/scan.log" 2>&1 \
          || fail "ardour-vst-scanner failed on $vst2 (exit $?)" ;;
  vst3) LD_LIBRARY_PATH="$ardour_libdir" timeout 20 "$ardour_libdir/ardour-vst3-scanner" -q -f "$vst3" >> "$work/scan.log" 2>&1 \
          || fail "ardour-vst3-scanner failed on $vst3 (exit $?)" ;;
esac

driver_phases=()
band=0
for phase in $phases; do
  IFS=: read -r name mode _transport source <<< "$phase"
  if [ "$source" = console ]; then
    style=touch; [ "$mode" = Write ] && style=plain
    driver_phases+=("$name:$style:$band")
  fi
  band=$((band + 1))
done

# The control table the session compares Ardour's parameter list with.
"$driver" --controls "$run/controls.tsv" || fail "the driver could not write the control table"

timeout 130 "$driver" "$port" "$run" "$tracks" --steps "$steps" "${driver_phases[@]}" > "$work/driver.log" 2>&1 &
driver_pid=$!
trap 'kill "$driver_pid" 2>/dev/null' EXIT

export ZC_DAW_DIR="$run" ZC_DAW_FORMAT="$format" ZC_DAW_TRACKS="$tracks" ZC_DAW_PHASES="$phases"
export ZC_DAW_STEPS="$steps" ZC_DAW_CONTROLS="$run/controls.tsv" ZC_DAW_LV2URI="$lv2_uri"
if [ -n "${ZC_DAW_GDB:-}" ] && command -v gdb > /dev/null; then
  # By hand, for a crash's stack: gdb follows the wrapper's exec into the session binary.
  # gdb's own exit code says nothing about Ardour's, so a reported signal decides.
  timeout -k 5 "$ardour_seconds" gdb -q -batch -ex "handle SIGPIPE nostop noprint" -ex run \
    -ex "info threads" -ex "bt 30" --args /bin/sh "$ardour_lua" "$script" > "$work/ardour.log" 2>&1
  ardour_rc=$?
  signal=$(sed -n 's/.* received signal SIG\([A-Z]*\).*/\1/p' "$work/ardour.log" | head -n 1)
  [ -n "$signal" ] && ardour_rc=$((128 + $(kill -l "$signal")))
else
  timeout -k 5 "$ardour_seconds" "$ardour_lua" "$script" > "$work/ardour.log" 2>&1
  ardour_rc=$?
fi

# The driver ends by itself once Ardour has closed the link.
for _ in $(seq 1 50); do kill -0 "$driver_pid" 2>/dev/null || break; sleep 0.1; done
kill "$driver_pid" 2>/dev/null
wait "$driver_pid" 2>/dev/null
driver_rc=$?
trap - EXIT
elapsed=$((SECONDS - started))

grep '^ZCDAW ' "$work/ardour.log" | sed 's/^ZCDAW /  ardour: /'
grep '^driver: ' "$work/driver.log" | sed 's/^/  /'
timing=$(sed -n 's/^ZCDAW TIME //p' "$work/ardour.log" | paste -sd ' ')

problems=()
if [ "$ardour_rc" -eq 124 ] || [ "$ardour_rc" -eq 137 ]; then
  problems+=("Ardour timed out after ${ardour_seconds} s")
elif [ "$ardour_rc" -gt 128 ]; then
  problems+=("Ardour CRASHED: killed by SIG$(kill -l $((ardour_rc - 128)) 2>/dev/null || echo $((ardour_rc - 128)))")
elif [ "$ardour_rc" -ne 0 ]; then
  problems+=("Ardour exited with code $ardour_rc")
fi
grep -q '^ZCDAW END$' "$work/ardour.log" || problems+=("the session script did not reach its end")
grep -q "^ZCDAW listed $format " "$work/ardour.log" || problems+=("Ardour does not list the $format plug-in")
for t in $(seq 1 "$tracks"); do
  grep -q "^ZCDAW loaded track=$t fader=yes" "$work/ardour.log" || problems+=("track $t: plug-in or its Channel Fader not loaded")
done
while read -r line; do
  problems+=("session: ${line#ZCDAW FATAL }")
done < <(grep '^ZCDAW FATAL' "$work/ardour.log")

# Per phase: every track reported (Ardour survived it); VST2/VST3 console phases also recorded.
for phase in $phases; do
  IFS=: read -r name mode transport source <<< "$phase"
  what="phase $name ($mode, $transport, $source)"
  if ! grep -q "^ZCDAW PHASE $name$" "$work/ardour.log"; then
    problems+=("$what: not reached")
    continue
  fi
  for t in $(seq 1 "$tracks"); do
    line=$(grep "^ZCDAW RESULT phase=$name track=$t " "$work/ardour.log")
    if [ -z "$line" ]; then
      problems+=("$what: Ardour went down during this phase")
      break
    fi
    inband=$(sed -n 's/.* inband=\([-0-9]*\).*/\1/p' <<< "$line")
    sent=$(sed -n 's/.* sent=\([a-z]*\).*/\1/p' <<< "$line")
    [ "$sent" = true ] || problems+=("$what: the console never finished sending")
    valueinband=$(sed -n 's/.* valueinband=\([a-z]*\).*/\1/p' <<< "$line")
    [ "$format" = lv2 ] && continue # Ardour 7.3 drops LV2 property changes from the plug-in
    if [[ "$mode" =~ ^(Touch|Latch|Write)$ ]]; then
      [ "${inband:-0}" -ge 1 ] || problems+=("$what: track $t recorded no point of the moves")
    elif [ "$mode" = Off ]; then
      [ "$valueinband" = true ] || problems+=("$what: track $t's fader did not follow the console")
    fi
  done
done
[ "$driver_rc" -eq 0 ] || [ "$driver_rc" -eq 143 ] || problems+=("console driver failed (exit $driver_rc)")

# Checks: every failure line of either side, and every check that printed neither result.
while read -r line; do
  problems+=("${line#ZCDAW FAIL }")
done < <(grep '^ZCDAW FAIL ' "$work/ardour.log")
while read -r line; do
  problems+=("console: ${line#driver: FAIL }")
done < <(grep '^driver: FAIL ' "$work/driver.log")
expect_check() { # log prefix what: "CHECK what[ details] ok..." or "FAIL what[ details|:]..."
  grep -qE "^$2 (CHECK $3( [^:]*)? ok|FAIL $3[ :])" "$1" || problems+=("check $3: never reported (the run ended before it)")
}
for t in $(seq 1 "$tracks"); do
  expect_check "$work/ardour.log" ZCDAW "params track=$t"
done
for step in $steps; do
  case "$step" in
    identify) expect_check "$work/driver.log" driver: identify ;;
    playback) # one result per track
      for t in $(seq 1 "$tracks"); do expect_check "$work/driver.log" driver: "playback track=$t"; done ;;
    remove) expect_check "$work/driver.log" driver: remove ;;
    reopen)
      expect_check "$work/driver.log" driver: reopen
      if [ "$format" != lv2 ]; then # and Ardour's controls, for every track that kept its instance
        removed=$(sed -n 's/^ZCDAW remove track=\([0-9]*\) .*/\1/p' "$work/ardour.log")
        for t in $(seq 1 "$tracks"); do
          [ "$t" = "$removed" ] || expect_check "$work/ardour.log" ZCDAW "reopen-host track=$t"
        done
      fi ;;
    *) problems+=("unknown step $step") ;;
  esac
done

if [ ${#problems[@]} -gt 0 ]; then
  printf '  %s\n' "${problems[@]}" | awk '!seen[$0]++'
  headline="${problems[0]}"
  last_phase=$(sed -n 's/^ZCDAW PHASE //p' "$work/ardour.log" | tail -n 1)
  [ "$ardour_rc" -gt 128 ] && [ "$ardour_rc" -ne 137 ] && [ -n "$last_phase" ] && headline+=" in phase $last_phase"
  fail "$headline; ${#problems[@]} problem(s) in all (port $port, ${elapsed} s)"
fi
echo "daw.$format: PASS (port $port, ${elapsed} s${timing:+; done after ... s: $timing})"
