#!/usr/bin/env bash
# The Debian package as a studio would meet it:
#   package-checks.sh --build DIR --work DIR --version V --lv2-uri URI --ardour-libdir DIR
#                     --scan ardour-scan.sh --options-tests ZCOptionsTests
# - CPack builds zemlarkcontrol_<V>_amd64.deb from the build's install rules;
# - lintian reports no error (its warnings are printed);
# - the control fields: section sound, dependencies computed by dpkg-shlibdeps;
# - unpacked with dpkg -x into a scratch root (nothing is installed on the machine):
#   every file where the hosts look (Ardour's default VST2 and VST3 folders, the LV2
#   path), Ardour's scanners index the VST2 and VST3 copies, lv2info describes the bundle,
#   man renders both tools' pages, the Options page finds the manual in <root>/usr/share;
# - dpkg -r would remove every file: the package has no maintainer scripts, so what it
#   installs is exactly its file list (checked against the unpacked tree).
# ZC_PACKAGE_DPKG_INSTALL=1 (as root, on a throw-away machine) also installs it with
# dpkg -i, runs the scanners on /usr/lib/vst and /usr/lib/vst3, removes it with dpkg -r
# (and --purge, so that dpkg forgets it) and checks that every file and new folder went.
set -uo pipefail

build="" work="" version="" lv2_uri="" ardour_libdir="/usr/lib/ardour7" scan="" options_tests=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2" ;;
    --work) work="$2" ;;
    --version) version="$2" ;;
    --lv2-uri) lv2_uri="$2" ;;
    --ardour-libdir) ardour_libdir="$2" ;;
    --scan) scan="$2" ;;
    --options-tests) options_tests="$2" ;;
    *) echo "package-checks.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

rm -rf "$work" && mkdir -p "$work/home"
export HOME="$work/home" ZEMLARK_CONSOLE_PORT=0
problems=()
problem() { problems+=("$*"); echo "FAIL: $*" >&2; }

deb="$work/zemlarkcontrol_${version}_amd64.deb"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 || [ ! -f "$deb" ]; then
  cat "$work/cpack.log"
  echo "FAIL: CPack did not make $(basename "$deb")"
  exit 1
fi
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# lintian: errors fail, warnings are shown (the ones kept are listed in the README).
lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1
lintian_rc=$?
sed 's/^/  lintian: /' "$work/lintian.txt"
[ "$lintian_rc" -eq 0 ] || problem "lintian reports errors (exit $lintian_rc)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zemlarkcontrol ] || problem "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || problem "Version is '$(field Version)'"
[ "$(field Architecture)" = amd64 ] || problem "Architecture is '$(field Architecture)'"
[ "$(field Section)" = sound ] || problem "Section is '$(field Section)'"
depends="$(field Depends)"
echo "  Depends: $depends"
for computed in libc6 libstdc++6 libgcc-s1 libfreetype6 libasound2; do
  grep -q "\b$computed (>=" <<< "$depends" || problem "Depends lacks the computed $computed (>= ...)"
done
description="$(field Description)"
grep -q "plug-in instance per track" <<< "$description" || problem "the description does not say what the plug-in is for"

root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
manual="usr/share/ZemlarkControl/ZemlarkControl Plugin User Manual.pdf"
for path in usr/lib/vst/ZemlarkControl.so \
            usr/lib/vst3/ZemlarkControl.vst3/Contents/x86_64-linux/ZemlarkControl.so \
            usr/lib/lv2/ZemlarkControl.lv2/manifest.ttl usr/lib/lv2/ZemlarkControl.lv2/libZemlarkControl.so \
            usr/bin/ZemlarkControl usr/bin/zc-console-sim usr/bin/zc-session-host "$manual" \
            usr/share/man/man1/zc-console-sim.1.gz usr/share/man/man1/zc-session-host.1.gz \
            usr/share/doc/zemlarkcontrol/copyright usr/share/doc/zemlarkcontrol/changelog.gz \
            usr/share/doc/zemlarkcontrol/LICENSE usr/share/doc/zemlarkcontrol/README.md; do
  [ -f "$root/$path" ] || problem "the package lacks /$path"
done

# Ardour looks in /usr/lib/vst and /usr/lib/vst3 by default (its library names them),
# and its scanners index the copies the package puts there.
for folder in /usr/lib/vst /usr/lib/vst3; do
  grep -aq "$folder" "$ardour_libdir/libardour.so" || problem "Ardour's default paths do not name $folder"
done
bash "$scan" vst2 "$root/usr/lib/vst/ZemlarkControl.so" "$ardour_libdir" "$work/scan-vst2" > "$work/scan-vst2.log" 2>&1 \
  || { cat "$work/scan-vst2.log"; problem "Ardour's VST2 scanner on the packaged plug-in"; }
bash "$scan" vst3 "$root/usr/lib/vst3/ZemlarkControl.vst3" "$ardour_libdir" "$work/scan-vst3" > "$work/scan-vst3.log" 2>&1 \
  || { cat "$work/scan-vst3.log"; problem "Ardour's VST3 scanner on the packaged plug-in"; }

# lilv finds the bundle through the LV2 path, as it finds /usr/lib/lv2.
LV2_PATH="$root/usr/lib/lv2" timeout 60 lv2info "$lv2_uri" > "$work/lv2info.txt" 2>&1
grep -q "Name: *ZemlarkControl" "$work/lv2info.txt" || { cat "$work/lv2info.txt"; problem "lv2info does not find the packaged bundle"; }

# The man pages render, with what the tools' --help says.
for tool in zc-console-sim zc-session-host; do
  MANWIDTH=80 man -l "$root/usr/share/man/man1/$tool.1.gz" 2>"$work/man-$tool.err" | col -b > "$work/man-$tool.txt"
  grep -q "^NAME" "$work/man-$tool.txt" && grep -q "$tool" "$work/man-$tool.txt" \
    || { cat "$work/man-$tool.err"; problem "man $tool does not render"; }
done
grep -q -- "--reconnect" "$work/man-zc-console-sim.txt" || problem "man zc-console-sim lacks --reconnect"
grep -q -- "--channels" "$work/man-zc-session-host.txt" || problem "man zc-session-host lacks --channels"

# The Options page opens the manual from the package's share folder.
ZC_INSTALLED_SHARE="$root/usr/share" "$options_tests" \
  --gtest_filter=Options.TheManualOfAnInstalledPackageIsFoundInTheSystemDataFolders > "$work/options.log" 2>&1
grep -q "^\[  PASSED  \] 1 test" "$work/options.log" && ! grep -q "SKIPPED" "$work/options.log" \
  || { cat "$work/options.log"; problem "the Options page does not find the packaged manual"; }

# What dpkg -r removes is the package's file list. Its only maintainer scripts are the
# ldconfig calls CPack adds for a library under /usr/lib (the VST2 plug-in), which make no
# file, so the list must hold every unpacked file.
mkdir -p "$work/control" && dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm config; do
  [ -f "$work/control/$script" ] || continue
  other=$(grep -vxE '#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|[[:space:]]*ldconfig|fi|' "$work/control/$script")
  [ -z "$other" ] || problem "the $script script does more than ldconfig: $other"
done
dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sed 's|^\./|/|; s|/$||' | sort > "$work/listed.txt"
(cd "$root" && find . -mindepth 1 | sed 's|^\./|/|') | sort > "$work/unpacked.txt"
diff "$work/listed.txt" "$work/unpacked.txt" > "$work/list.diff" || { cat "$work/list.diff"; problem "the file list differs from what is unpacked"; }

if [ "${ZC_PACKAGE_DPKG_INSTALL:-0}" = 1 ]; then
  if dpkg-query -W zemlarkcontrol > /dev/null 2>&1; then
    problem "zemlarkcontrol is already installed: not touching it"
  else
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/' | sed 's|.* \./|/|' > "$work/files.txt"
    # The folders the package makes (e.g. /usr/lib/vst3) must go with it.
    dpkg-deb -c "$deb" | awk '$1 ~ /^d/' | sed 's|.* \./|/|; s|/$||' | grep . \
      | while IFS= read -r d; do [ -e "$d" ] || echo "$d"; done > "$work/new-folders.txt"
    dpkg -i "$deb" > "$work/dpkg-i.log" 2>&1 || problem "dpkg -i failed"
    bash "$scan" vst2 /usr/lib/vst/ZemlarkControl.so "$ardour_libdir" "$work/scan-system-vst2" > /dev/null 2>&1 \
      || problem "Ardour's VST2 scanner on /usr/lib/vst"
    bash "$scan" vst3 /usr/lib/vst3/ZemlarkControl.vst3 "$ardour_libdir" "$work/scan-system-vst3" > /dev/null 2>&1 \
      || problem "Ardour's VST3 scanner on /usr/lib/vst3"
    dpkg -r zemlarkcontrol > "$work/dpkg-r.log" 2>&1 || problem "dpkg -r failed"
    # dpkg keeps a package with a postrm as "config-files" until it is purged.
    dpkg --purge zemlarkcontrol >> "$work/dpkg-r.log" 2>&1 || problem "dpkg --purge failed"
    dpkg-query -W zemlarkcontrol > /dev/null 2>&1 && problem "dpkg still lists zemlarkcontrol"
    left=$(while IFS= read -r f; do [ -e "$f" ] && echo "$f"; done < "$work/files.txt")
    [ -z "$left" ] || problem "dpkg -r left: $left"
    left=$(while IFS= read -r d; do [ -e "$d" ] && echo "$d"; done < "$work/new-folders.txt")
    [ -z "$left" ] || problem "dpkg -r left the folders: $left"
    echo "  dpkg -i and dpkg -r: $(wc -l < "$work/files.txt") files and $(wc -l < "$work/new-folders.txt") new folders in and out"
  fi
fi

if [ ${#problems[@]} -gt 0 ]; then
  printf '  %s\n' "${problems[@]}"
  echo "package.debian: FAIL (${#problems[@]} problem(s))"
  exit 1
fi
echo "package.debian: PASS"
