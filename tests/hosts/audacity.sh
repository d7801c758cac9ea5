#!/usr/bin/env bash
# Audacity 3.2 with the plug-in, scripted through mod-script-pipe on a private Xvfb display:
#   audacity.sh scan VST2-SO LV2-BUNDLE WORK ZC-LV2-PASS
#     Audacity's first start: it checks every plug-in it finds (its own ones too); passes when both formats are registered valid and enabled with the plug-in's
#     name and vendor and Audacity stayed up (its VST2 load used to crash it). WORK keeps
#     the configuration for the format runs.
#   audacity.sh vst2|lv2 VST2-SO LV2-BUNDLE WORK ZC-LV2-PASS SCAN-WORK
#     Audacity with the scan's configuration and only this format enabled; passes when it
#     applies the plug-in to a stereo file as an offline effect with the audio unchanged
#     (compared with the file exported without the effect, dither off), the plug-in writes
#     nothing to Audacity's output, and Audacity ends on SIGTERM without hanging.
# The script pipes have fixed names in /tmp, so the run takes a private /tmp (a mount
# namespace) when it can; otherwise it refuses to start when another Audacity's pipes exist.
# Whatever the run needs from the old /tmp (a checkout or build folder there: this script,
# the plug-ins, the work folders) is bound back into the private one.
set -uo pipefail

private_tmp() {
  local outer top p
  local aside
  aside="$(mktemp -d /run/zc-outer-tmp.XXXXXX)" || return 1
  mount --rbind /tmp "$aside" && mount -t tmpfs tmpfs /tmp || return 1
  # The old /tmp moves inside the private one, so nothing is left behind in /run.
  outer=/tmp/.outer-tmp
  mkdir "$outer" && mount --move "$aside" "$outer" && rmdir "$aside" || return 1
  for p in "$@"; do
    case "$p" in
      /tmp/?*)
        top="${p#/tmp/}"
        top="${top%%/*}"
        if [ ! -e "/tmp/$top" ] && [ -d "$outer/$top" ]; then
          mkdir -p "/tmp/$top" && mount --rbind "$outer/$top" "/tmp/$top" || return 1
        fi
        ;;
    esac
  done
}

if [ -z "${ZC_PRIVATE_TMP:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
  script="$(realpath "$0")"
  exec unshare --mount --propagation private env ZC_PRIVATE_TMP=1 \
    bash -c "$(declare -f private_tmp)"'; private_tmp "$0" "$@" && exec bash "$0" "$@"' "$script" "$@"
fi

mode="$1" vst2="$2" lv2="$3" work="$4" lv2pass="$5" scan="${6:-}"
source "$(dirname "$0")/host-env.sh"
host_env_init "audacity.$mode" "$work"
case "$mode" in
  scan) ;;
  vst2) family=VST other=LV2 ;;
  lv2) family=LV2 other=VST ;;
  *) echo "audacity.sh: scan, vst2 or lv2" >&2; exit 2 ;;
esac
export VST_PATH="$(dirname "$vst2")" LV2_PATH="$(dirname "$lv2")" LADSPA_PATH="$work/none"
registry="$XDG_CONFIG_HOME/audacity/pluginregistry.cfg"

to="/tmp/audacity_script_pipe.to.$(id -u)" from="/tmp/audacity_script_pipe.from.$(id -u)"
[ -e "$to" ] && [ -z "${ZC_PRIVATE_TMP:-}" ] && fail "another Audacity's script pipe exists ($to) and no private /tmp could be made"

# Preferences as a user who has set Audacity up once: no splash, no update check, the
# scripting module enabled, no dither (so equal audio exports as equal files).
module=/usr/lib/audacity/modules/mod-script-pipe.so
mkdir -p "$XDG_CONFIG_HOME/audacity"
if [ "$mode" != scan ]; then
  cp "$scan/home/.config/audacity/pluginregistry.cfg" "$registry" 2>/dev/null \
    || fail "no plug-in registry from the scan run in $scan"
  # Both formats share the effect's scripting name: the other one is switched off.
  awk -v other="$other" '
    function flush() { if (block ~ "EffectFamily=" other "\n" && block ~ /Name=ZemlarkControl\n/) sub(/Enabled=1/, "Enabled=0", block); printf "%s", block; block = "" }
    /^\[/ { flush() }
    { block = block $0 "\n" }
    END { flush() }' "$registry" > "$registry.new" && mv "$registry.new" "$registry"
fi
cat > "$XDG_CONFIG_HOME/audacity/audacity.cfg" <<CFG
PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
UpdateNoticeShown=1
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[Quality]
DitherAlgorithmChoice=None
HQDitherAlgorithmChoice=None
[Directories]
TempDir=$work/audacity-temp
[Version]
Major=3
Minor=2
Micro=4
CFG

start_xvfb
"$lv2pass" --noise "$work/in.wav" 2 44100 44100 || fail "no test signal"
audacity > "$work/audacity.log" 2>&1 &
audacity_pid=$!
host_pids+=("$audacity_pid")

for _ in $(seq 1 600); do
  [ -p "$to" ] && [ -p "$from" ] && break
  kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity ended while starting (exit status: $(wait "$audacity_pid"; echo $?))"
  sleep 0.1
done
[ -p "$to" ] || fail "no script pipe after 60 s"
exec 3>"$to" 4<"$from"

# One command; its answer (up to "BatchCommand finished") goes to standard output. While
# Audacity still starts up it answers with an empty line only: $2 bounds the wait for a line.
command() {
  echo "$1" >&3
  local line
  while IFS= read -r -t "${2:-120}" line <&4; do
    printf '%s\n' "$line"
    case "$line" in "BatchCommand finished: OK"*) IFS= read -r -t 5 line <&4; return 0 ;;
                    "BatchCommand finished"*) IFS= read -r -t 5 line <&4; return 1 ;; esac
  done
  return 1
}
alive() { kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity is gone after: $1"; }

ready=""
for _ in $(seq 1 120); do
  alive "start-up"
  if command "Help: Command=Help" 2 > /dev/null; then ready=1; break; fi
  sleep 1
done
[ -n "$ready" ] || fail "Audacity did not answer scripting within about 6 minutes"
echo "audacity.$mode: scripting ready after $SECONDS s"

# Registered with its name and vendor, valid and enabled.
registry_entry() {
  awk -v family="$1" '
    function flush() { if (block ~ "EffectFamily=" family "\n" && block ~ /Name=ZemlarkControl\n/) printf "%s", block; block = "" }
    /^\[/ { flush() }
    { block = block $0 "\n" }
    END { flush() }' "$registry"
}
if [ "$mode" = scan ]; then
  for family in VST LV2; do
    entry=$(registry_entry "$family")
    for field in "Name=ZemlarkControl" "Vendor=KOR-Pell" "Valid=1" "Enabled=1" "EffectType=Process" "EffectRealtime=1"; do
      grep -qx "$field" <<< "$entry" || fail "the $family registry entry lacks $field: $entry"
    done
    echo "audacity.scan: CHECK $family registered: $(grep -E '^(Name|Vendor|Version|Valid|Enabled)=' <<< "$entry" | tr '\n' ' ')"
  done
else

command "Import2: Filename=$work/in.wav" > "$work/import.txt" || fail "import: $(cat "$work/import.txt")"
command "SelectAll:" > /dev/null || fail "select"
command "Export2: Filename=$work/reference.wav NumChannels=2" > "$work/export.txt" || fail "export: $(cat "$work/export.txt")"
command "ZemlarkControl:" > "$work/effect.txt" || fail "the effect: $(cat "$work/effect.txt")"
alive "applying the effect"
command "Export2: Filename=$work/processed.wav NumChannels=2" > "$work/export.txt" || fail "export: $(cat "$work/export.txt")"
cmp -s "$work/reference.wav" "$work/processed.wav" || fail "the effect changed the audio"
echo "audacity.$mode: CHECK offline effect: audio unchanged"
fi

# The plug-in's lines go to its log, never to the host's output.
if plugin_lines_in "$work/audacity.log"; then
  fail "the plug-in wrote to Audacity's output"
fi
grep -q "Plugin Comms running" "$HOME/.ZemlarkControl/logs/ZemlarkControl.log" \
  || fail "the plug-in's own log has not got its lines"

# The scan run has an empty project and exits through the menu; with a changed project Exit
# asks whether to save (a dialog scripting cannot answer), so the format runs end Audacity
# as a session manager would, and it must not hang on its way out.
if [ "$mode" = scan ]; then
  command "Exit:" 10 > /dev/null
else
  kill -TERM "$audacity_pid"
fi
for _ in $(seq 1 150); do kill -0 "$audacity_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$audacity_pid" 2>/dev/null; then
  import -window root "$work/exit.png" 2>/dev/null
  fail "Audacity did not exit when asked (screen: $work/exit.png)"
fi
wait "$audacity_pid"; status=$?
[ "$mode" != scan ] || [ "$status" -eq 0 ] || fail "Audacity exited with status $status"
echo "audacity.$mode: PASS"
