#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed program as a user meets it:
#   install_test.sh <build folder> <source folder> <desktop id>
# The program folder and its launchers, the desktop entry, metainfo, icons and udev rule
# (the first two through their validators), then both programs started from bin/ by a
# user who may not write the program folder. Under root that user is nobody.
set -euo pipefail
build=$1
source=$2
id=$3

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
program=$prefix/lib/NivexDataCoff

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

# The program folder holds exactly the executables and the files they expect beside them.
expected=$(
  cd "$source/resources"
  ls -1 *.lng *.svg *.fr3 GatunkiNXMc.txt demo-meter.json
  printf '%s\n' NXbase.fb NivexDataCoff nivexctl
)
actual=$(ls -1A "$program")
[ "$(sort <<<"$expected")" = "$(sort <<<"$actual")" ] ||
  fail "the program folder holds other files:"$'\n'"$(diff <(sort <<<"$expected") <(sort <<<"$actual"))"
for name in NivexDataCoff nivexctl; do
  [ -x "$program/$name" ] || fail "$program/$name is not executable"
  [ "$(readlink -f "$prefix/bin/$name")" = "$(readlink -f "$program/$name")" ] ||
    fail "bin/$name does not start $program/$name"
done
cmp -s "$program/NXbase.fb" "$build/bin/NXbase.fb" || fail "the installed database is not the built one"

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"

# Every picture of docs/ that the README shows is a screenshot, and every screenshot is one of them.
shown=$(grep -o '(docs/[^)]*\.png)' "$source/README.md" | sed 's#(docs/##; s#)##' | sort -u)
listed=$(grep -o '<image>[^<]*</image>' "$metainfo" | sed 's#</image>##; s#.*/##' | sort -u)
[ -n "$listed" ] || fail "the metainfo has no screenshots"
[ "$shown" = "$listed" ] || fail "README pictures and screenshots differ:"$'\n'"$(diff <(echo "$shown") <(echo "$listed"))"
for name in $listed; do
  [ -f "$source/docs/$name" ] || fail "screenshot $name is not in docs/"
done

icons=$prefix/share/icons/hicolor
cmp -s "$icons/scalable/apps/$id.svg" "$source/src/app/pictures/nivexdatacoff.svg" || fail "no scalable icon"
sizes=0
for png in "$icons"/*x*/apps/"$id.png"; do
  size=${png#"$icons/"}
  size=${size%%x*}
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4), ($5*16777216 + $6*65536 + $7*256 + $8) }')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x$height"
  sizes=$((sizes + 1))
done
[ "$sizes" -ge 4 ] || fail "only $sizes PNG sizes of the icon"

cmp -s "$prefix/lib/udev/rules.d/70-nivex-ftdi.rules" "$source/resources/70-nivex-ftdi.rules" ||
  fail "the udev rule is not installed"

# The user, in a home of their own. Root may write the program folder; nobody may not.
home=$work/home
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
as_user=(env)
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env)
else
  chmod -R a-w "$program"
fi
as_user+=(-u FIREBIRD_LOCK HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen)
shipped=$(sha256sum <"$program/NXbase.fb")
copy=$home/data/NivexDataCoff/NXbase.fb

"${as_user[@]}" NIVEX_EMULATED_METERS="$program/demo-meter.json" "$prefix/bin/nivexctl" --verbose download \
  >"$work/download.out" 2>"$work/download.err" || fail "nivexctl download: $(cat "$work/download.err")"
grep -qF "nivexctl: database $copy (copied now from $program/NXbase.fb" "$work/download.err" ||
  fail "the download did not say it made the user's copy: $(cat "$work/download.err")"
"${as_user[@]}" "$prefix/bin/nivexctl" --verbose mark --device 1 --all >"$work/mark.out" 2>"$work/mark.err" ||
  fail "nivexctl mark: $(cat "$work/mark.err")"
grep -qF "nivexctl: database $copy (this user's copy of" "$work/mark.err" ||
  fail "the marks did not go into the user's copy: $(cat "$work/mark.err")"
"${as_user[@]}" "$prefix/bin/nivexctl" export --device 1 --format txt --output "$home/moisture.txt" \
  >"$work/export.out" 2>"$work/export.err" || fail "nivexctl export: $(cat "$work/export.err")"
[ "$(wc -l <"$home/moisture.txt")" -gt 1 ] || fail "the export found no downloaded data"
[ "$(sha256sum <"$program/NXbase.fb")" = "$shipped" ] || fail "the shipped database was changed"

# The window program from bin/; a second start hands over to it and ends.
"${as_user[@]}" "$prefix/bin/NivexDataCoff" >"$work/first.out" 2>"$work/first.err" &
first=$!
for _ in $(seq 600); do
  [ -n "$(find "$home/runtime" -maxdepth 1 -type s -name 'NivexDataCoff-*')" ] && break
  kill -0 "$first" 2>/dev/null || fail "the window program ended: $(cat "$work/first.err")"
  sleep 0.1
done
second_status=0
timeout 60 "${as_user[@]}" "$prefix/bin/NivexDataCoff" 2>"$work/second.err" || second_status=$?
[ "$second_status" -eq 0 ] || fail "the second start ended with $second_status: $(cat "$work/second.err")"
grep -q "already running" "$work/second.err" || fail "the second start did not say why it ended"
kill -0 "$first" 2>/dev/null || fail "the first window program ended: $(cat "$work/first.err")"
kill -TERM "$first"
first_status=0
wait "$first" || first_status=$?
[ "$first_status" -eq 143 ] || fail "the window program ended with $first_status on SIGTERM: $(cat "$work/first.err")"
echo "PASS"
