#!/usr/bin/env bash
# Runs a command on an X server of its own.
#
# Xvfb picks a free display number itself (-displayfd): no lock-file guessing as with
# `xvfb-run -a`, which races with tests started in parallel and cannot see a server
# that was itself started with -displayfd (it leaves no lock file). The command never
# falls back to a display it did not start: when the server does not come up the run
# fails. The server ends with the command.
#
#   run-on-own-xvfb.sh [--screen WxHxD] -- command args...
set -u

screen="1280x1024x24"
if [ "${1:-}" = "--screen" ]; then
  screen="$2"
  shift 2
fi
[ "${1:-}" = "--" ] && shift
if [ $# -eq 0 ]; then
  echo "usage: $0 [--screen WxHxD] -- command args..." >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null; then
  echo "run-on-own-xvfb: Xvfb is not installed" >&2
  exit 1
fi

dir="$(mktemp -d)"
mkfifo "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
number=""
# The fifo opens once Xvfb has started; it writes its number when it accepts clients.
if ! read -r -t 30 number <"$dir/display" || [ -z "$number" ]; then
  echo "run-on-own-xvfb: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi

export DISPLAY=":$number"
export ZC_TEST_OWN_XVFB=1
unset XAUTHORITY
# A run stopped from outside (a test time-out) takes the command and the server with it.
command_pid=""
stop() {
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap 'stop; exit 143' TERM INT HUP
"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
stop
exit $status
