#!/usr/bin/env bash
# The idle desk in a real DAW: a headless Ardour 7 session (idle.lua) with the VST3 on N
# stereo tracks, with the stand-in console attached (answering heartbeats, moving nothing)
# or with no console, and the CPU time of every thread of Ardour's process over a quiet
# window, read from /proc/<pid>/task/*/stat (utime + stime) and given as a share of one
# core. The plug-in's threads are those born after Ardour's engine started and those with
# the plug-in's or the framework's names (the module is loaded earlier). By hand (about a minute per run), not part of the test suite:
#
#   idle-cpu.sh --vst3 BUNDLE[=LABEL] [--vst3 BUNDLE2[=LABEL2] ...] --console-sim EXE
#               [--tracks 65] [--window 40] [--settle 10] [--modes "attached none"]
#               [--rounds 1] [--work DIR]
#
# Several bundles are measured in turn, round after round (A B A B ...), so a before and an
# after share the machine's load. Each run prints its threads, then one line:
#   IDLE label=L mode=M plugin=P% ardour=A% (shares of one core; P is what the issue counts)
# and the runner ends with a table of the medians.
set -uo pipefail

bundles=() sim="" tracks=65 window=40 settle=10 modes="attached none" rounds=1 work=""
ardour_lua="ardour7-lua" ardour_libdir="/usr/lib/ardour7"
while [ $# -gt 0 ]; do
  case "$1" in
    --vst3) bundles+=("$2") ;;
    --console-sim) sim="$2" ;;
    --tracks) tracks="$2" ;;
    --window) window="$2" ;;
    --settle) settle="$2" ;;
    --modes) modes="$2" ;;
    --rounds) rounds="$2" ;;
    --work) work="$2" ;;
    --ardour-lua) ardour_lua="$2" ;;
    --ardour-libdir) ardour_libdir="$2" ;;
    *) echo "idle-cpu.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ ${#bundles[@]} -gt 0 ] && [ -x "$sim" ] || { echo "idle-cpu.sh: needs --vst3 BUNDLE and --console-sim EXE" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
work="${work:-$(mktemp -d /tmp/zc-idle.XXXXXX)}"
mkdir -p "$work" && work="$(cd "$work" && pwd)"
ticks_per_s=$(getconf CLK_TCK)
results="$work/results.tsv"
: > "$results"

# A port no socket uses now, below the kernel's range for automatic ports; never 12450.
port_in_use() {
  local hex; hex=$(printf ':%04X' "$1")
  awk -v p="$hex" 'NR > 1 && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
free_port() {
  local low candidate
  low=$(awk '{ print $1 }' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  for _ in $(seq 1 50); do
    candidate=$(( 20000 + (RANDOM % (low - 20000)) ))
    if [ "$candidate" -ne 12450 ] && ! port_in_use "$candidate"; then echo "$candidate"; return 0; fi
  done
  return 1
}

# "tid ticks name" for every thread of pid (the name may hold spaces: it sits in parentheses).
thread_ticks() {
  local pid="$1" stat line rest
  for stat in /proc/"$pid"/task/*/stat; do
    line=$(cat "$stat" 2>/dev/null) || continue
    rest=${line##*) }
    set -- $rest # state ppid ... utime (12th) stime (13th)
    local name=${line#*(}; name=${name%)*}
    echo "$(basename "$(dirname "$stat")") $(( ${12} + ${13} )) $name"
  done
}

wait_for() { # file seconds
  for _ in $(seq 1 $(( $2 * 10 ))); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

measure() { # bundle label mode run-folder
  local bundle="$1" label="$2" mode="$3" dir="$4" port pid sim_pid="" before after
  rm -rf "$dir" && mkdir -p "$dir/home" "$dir/run"
  port=$(free_port) || { echo "idle-cpu.sh: no free port" >&2; return 1; }
  (
    export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache"
    export XDG_DATA_HOME="$dir/home/.local/share" ZEMLARK_CONSOLE_PORT="$port" VST3_PATH="$(dirname "$bundle")"
    unset DISPLAY
    LD_LIBRARY_PATH="$ardour_libdir" timeout 60 "$ardour_libdir/ardour-vst3-scanner" -q -f "$bundle" > "$dir/scan.log" 2>&1
    export ZC_IDLE_DIR="$dir/run" ZC_IDLE_TRACKS="$tracks" ZC_IDLE_MAX_SECONDS=$(( window + settle + 200 ))
    exec "$ardour_lua" "$here/idle.lua" > "$dir/ardour.log" 2>&1
  ) &
  pid=$!
  # The wrapper execs luasession: the subshell's pid is Ardour's process.
  if ! wait_for "$dir/run/engine" 120; then
    echo "idle-cpu.sh: $label/$mode: Ardour's engine never started (see $dir/ardour.log)" >&2
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return 1
  fi
  sleep 1
  thread_ticks "$pid" | awk '{ print $1 }' > "$dir/ardour-threads.txt"
  if ! wait_for "$dir/run/loaded" 240; then
    echo "idle-cpu.sh: $label/$mode: the instances never loaded (see $dir/ardour.log)" >&2
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return 1
  fi
  if [ "$mode" = attached ]; then
    "$sim" "$port" --desk "64" --quiet-heartbeats --seconds $(( window + settle + 60 )) > "$dir/console.log" 2>&1 &
    sim_pid=$!
  fi
  sleep "$settle"
  before=$(thread_ticks "$pid")
  sleep "$window"
  after=$(thread_ticks "$pid")
  procname=$(cat "/proc/$pid/comm" 2>/dev/null)
  : > "$dir/run/stop"
  if [ -n "$sim_pid" ]; then
    grep -q -- "-- connected" "$dir/console.log" || echo "idle-cpu.sh: $label/$mode: the console never attached" >&2
  fi
  wait "$pid" 2>/dev/null
  [ -n "$sim_pid" ] && { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; }

  # Per thread: share of one core over the window; the plug-in's are those not there before loading.
  awk -v pid="$pid" -v procname="$procname" -v window="$window" -v hz="$ticks_per_s" -v label="$label" -v mode="$mode" -v results="$results" '
    FILENAME == ARGV[1] { ardour[$1] = 1; next }
    FILENAME == ARGV[2] { t0[$1] = $2; next }
    {
      tid = $1; ticks = $2; $1 = ""; $2 = ""; name = substr($0, 3)
      if (!(tid in t0)) next
      share = 100 * (ticks - t0[tid]) / (window * hz)
      owner = (tid in ardour) ? "ardour" : "plugin"
      # The plug-in module is loaded before the engine runs: its threads go by their names
      # (an unnamed thread other than the main one shows the process name: the framework
      # message thread of earlier builds).
      if (name ~ /^(Zemlark|JUCE|Comms ?Manager|ConsoleClock)/ || (name == procname && tid != pid)) owner = "plugin"
      total[owner] += share
      printf "  %-7s %-20s %7.3f %%\n", owner, name, share
    }
    END {
      printf "IDLE label=%s mode=%s plugin=%.3f%% ardour=%.3f%%\n", label, mode, total["plugin"], total["ardour"]
      printf "%s\t%s\t%.3f\t%.3f\n", label, mode, total["plugin"], total["ardour"] >> results
    }' "$dir/ardour-threads.txt" <(echo "$before") <(echo "$after")
}

for round in $(seq 1 "$rounds"); do
  for mode in $modes; do
    for entry in "${bundles[@]}"; do
      bundle="${entry%%=*}"; label="${entry#*=}"; [ "$label" = "$entry" ] && label="$(basename "$(dirname "$bundle")")"
      bundle="$(cd "$bundle" && pwd)"
      echo "== round $round, $label, console $mode ($tracks tracks, ${window} s window after ${settle} s)"
      measure "$bundle" "$label" "$mode" "$work/$label-$mode-$round"
    done
  done
done

echo "== medians over $rounds round(s), share of one core (plug-in's threads / Ardour's own)"
sort -k1,1 -k2,2 -k3,3n "$results" | awk -F'\t' '
  { key = $1 "\t" $2; n[key]++; p[key, n[key]] = $3; a[key, n[key]] = $4; keys[key] = 1 }
  END {
    for (key in keys) {
      m = int((n[key] + 1) / 2)
      split(key, k, "\t")
      printf "  %-12s console %-9s plugin %7.3f %%   ardour %7.3f %%\n", k[1], k[2], p[key, m], a[key, m]
    }
  }' | sort
