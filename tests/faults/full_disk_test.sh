#!/usr/bin/env bash
# A full disk under the database during a download, and under the file of every export:
# the error says the disk is full, the old file stays as it was, no partial file remains,
# and what was committed before stays. The disks are small tmpfs mounts in a mount
# namespace of this test's own, made as root or, where the system allows it, as a user in
# a user namespace; where neither works the test says so and is skipped (status 77).
#
#   full_disk_test.sh <program folder>
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  for namespace in "unshare --mount --propagation private" "unshare --map-root-user --mount"; do
    if $namespace mount -t tmpfs -o size=64k tmpfs /mnt 2>/dev/null; then
      exec $namespace bash "$0" --inside "$@"
    fi
  done
  echo "SKIPPED: no size-limited tmpfs can be mounted here (that needs root, or user namespaces);"
  echo "the full-disk download and exports were not tried."
  exit 77
fi
shift
bin=$(cd "$1" && pwd)

work=$(mktemp -d)
trap 'umount "$work/db-disk" "$work/out-disk" 2>/dev/null || true; rm -rf "$work"' EXIT
prog=$work/program
dbdisk=$work/db-disk
outdisk=$work/out-disk
mkdir -p "$prog" "$dbdisk" "$outdisk" "$work/lock" "$work/run"
chmod 700 "$work/run"
mount -t tmpfs -o size=24m tmpfs "$dbdisk"
mount -t tmpfs -o size=1m tmpfs "$outdisk"
export FIREBIRD_LOCK=$work/lock XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

# The program folder, its database on the small disk.
cp "$bin/nivexctl" "$bin/GatunkiNXMc.txt" "$bin"/*.lng "$bin"/*.svg "$bin"/*.fr3 "$prog/"
cp "$bin/NXbase.fb" "$dbdisk/"
ln -s "$dbdisk/NXbase.fb" "$prog/NXbase.fb"

fail() { echo "FAILED: $*"; exit 1; }
count() {
  echo "select count(*) from $1;" | isql-fb -user SYSDBA -q "$dbdisk/NXbase.fb" | awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }'
}
# Fills the disk but for about $2 bytes.
fill() {
  local free
  free=$(( $(stat -f -c '%a * %S' "$1") ))
  if [ "$free" -gt "$2" ]; then fallocate -l $(( free - $2 )) "$1/filler"; fi
}

# A meter of 60,000 moisture results, sent fast.
records=60000
python3 - "$work/meter.json" "$records" <<'EOF'
import datetime, json, sys
start = datetime.datetime(2026, 9, 1, 8, 0)
moisture = [{"record": i + 1, "time": (start + datetime.timedelta(seconds=120 * i)).isoformat(),
             "moisture": 10.5, "temperature": 21.0, "species": 1 + i % 5, "sample": i % 100}
            for i in range(int(sys.argv[2]))]
json.dump({"usbSerial": "PP000321", "identity": {"serialText": "TC000321", "firmware": "1.05"},
           "moisture": moisture, "bytesPerSecond": 10000000}, open(sys.argv[1], "w"))
EOF
export NIVEX_EMULATED_METERS=$work/meter.json

echo "== a download onto a disk that fills up"
fill "$dbdisk" $(( 600 * 1024 ))
set +e
"$prog/nivexctl" download > "$work/out" 2> "$work/err"
status=$?
set -e
cat "$work/err"
[ "$status" -eq 1 ] || fail "nivexctl download ended with $status"
grep -q "The disk holding the database \"$dbdisk/NXbase.fb\" is full" "$work/err" ||
  grep -q "is full" "$work/err" || fail "the disk being full is not said"
stored=$(count WYNIKI)
echo "results committed before the disk was full: $stored"
[ "$stored" -gt 0 ] && [ "$stored" -lt "$records" ] || fail "$stored results stored"

rm "$dbdisk/filler"
echo "== the engine's validation of the file"
# Warnings (pointer and index pages the engine left unused) are the engine's to tidy;
# an error count is a damaged file.
gfix -v -full -user SYSDBA "$dbdisk/NXbase.fb" 2>&1 | tee "$work/gfix"
if grep -Eq "errors?[[:space:]]*:[[:space:]]*[1-9]" "$work/gfix"; then fail "gfix found errors"; fi

echo "== the next download, with room, stores the rest once"
"$prog/nivexctl" download > "$work/out" 2> "$work/err" || { cat "$work/err"; fail "the next download failed"; }
[ "$(count WYNIKI)" -eq "$records" ] || fail "$(count WYNIKI) results after the next download"
twice=$(echo "select count(*) from (select IDOB, DATACZAS, DANE3 from WYNIKI group by IDOB, DATACZAS, DANE3 having count(*) > 1);" |
  isql-fb -user SYSDBA -q "$dbdisk/NXbase.fb" | awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }')
[ "$twice" -eq 0 ] || fail "$twice results stored twice"

echo "== every export onto a full disk"
"$prog/nivexctl" mark --device 1 --all > /dev/null
exports=(
  "export --device 1 --language en --format pdf:report.pdf"
  "export --device 1 --language en --format xls:report.xls"
  "export --device 1 --language en --format ods:report.ods"
  "export --device 1 --language en --format txt:report.txt"
  "export --device 1 --language en --format text:pages.txt"
  "chart --device 1 --language en:chart.jpg"
)
for export in "${exports[@]}"; do
  arguments=${export%%:*}
  file=${export##*:}
  echo "-- $arguments"
  printf 'the file from before\n' > "$outdisk/$file"
  fill "$outdisk" 0
  set +e
  # shellcheck disable=SC2086
  "$prog/nivexctl" $arguments --output "$outdisk/$file" > /dev/null 2> "$work/err"
  status=$?
  set -e
  cat "$work/err"
  [ "$status" -eq 1 ] || fail "$arguments ended with $status"
  grep -q "No space left on device" "$work/err" || fail "the disk being full is not said"
  [ "$(cat "$outdisk/$file")" = "the file from before" ] || fail "the old $file was changed"
  left=$(cd "$outdisk" && ls -A | grep -v -x -e filler -e "$file" || true)
  [ -z "$left" ] || fail "left behind: $left"
  rm "$outdisk/filler" "$outdisk/$file"
done

[ "$(count WYNIKI)" -eq "$records" ] || fail "the committed results changed"
echo "every full-disk case passed"
