# Sourced by the host tests: a private run of a Linux host. Each run gets its own HOME and
# XDG folders, its own console port (never 12450), and on request its own X display
# (Xvfb -displayfd) and its own JACK server (dummy driver). Everything started here is
# stopped by stop_all (installed as an EXIT trap by host_env_init).
#   host_env_init NAME WORK     sets HOME, XDG_*, ZEMLARK_CONSOLE_PORT; WORK is emptied
#   start_xvfb                  exports DISPLAY
#   start_jack                  exports JACK_DEFAULT_SERVER
#   fail TEXT                   prints "NAME: FAIL TEXT" and the logs' tails, exits 1
#   plugin_lines_in LOG         prints the plug-in's diagnostic lines found in a host's output
#                               (status 0 when there are any: a release build writes none there)

host_pids=()

# Last started, first stopped: the host goes before its JACK server and display. A JACK server
# killed (-9) while clients hang on keeps its entry in JACK's machine-wide registry of servers,
# which has 8 places: after 8 such runs no JACK server starts on the machine any more.
stop_all() {
  local i pid
  for (( i = ${#host_pids[@]} - 1; i >= 0; i-- )); do
    pid="${host_pids[i]}"
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  host_pids=()
}

fail() {
  echo "$host_name: FAIL $*"
  local log
  for log in "$work"/*.log; do
    [ -f "$log" ] || continue
    echo "----- $(basename "$log") (last 60 lines) -----"
    tail -n 60 "$log"
  done
  exit 1
}

plugin_lines_in() {
  grep -E "Plugin Comms|host \"|Save State|setStateInformation|failed to lock" "$1"
}

# A port no socket on this machine uses now, below the kernel's range for automatic ports.
free_port() {
  local low candidate hex
  low=$(awk '{ print $1 }' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  [ "$low" -gt 20000 ] 2>/dev/null || low=32768
  for _ in $(seq 1 50); do
    candidate=$(( 20000 + (RANDOM % (low - 20000)) ))
    hex=$(printf ':%04X' "$candidate")
    if [ "$candidate" -ne 12450 ] && ! awk -v p="$hex" 'NR > 1 && substr($2, length($2) - 4) == p { f = 1 } END { exit !f }' \
         /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
      echo "$candidate"; return 0
    fi
  done
  return 1
}

host_env_init() {
  host_name="$1" work="$2"
  rm -rf "$work" && mkdir -p "$work/home"
  work="$(cd "$work" && pwd)"
  export HOME="$work/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset DISPLAY
  ZEMLARK_CONSOLE_PORT="$(free_port)" || fail "no free port found"
  export ZEMLARK_CONSOLE_PORT
  trap stop_all EXIT
}

start_xvfb() {
  local fd_file="$work/xvfb.display"
  exec {xfd}>"$fd_file"
  Xvfb -displayfd "$xfd" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  host_pids+=($!)
  exec {xfd}>&-
  for _ in $(seq 1 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$fd_file")"
}

start_jack() {
  export JACK_DEFAULT_SERVER="zc-$host_name-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
  host_pids+=($!)
  for _ in $(seq 1 100); do
    jack_lsp > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "the JACK server did not start"
}
