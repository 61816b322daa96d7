#!/usr/bin/env bash
# Peak memory of the host simulator over a short and a long drive: a play of the built-in drive,
# the replay of the plug-in's own capture of it without and with --report, and --compare; and
# plot-drive.py alone on a million-frame drive. A drive is read a frame at a time, so the long
# drive must need at most BOUND_MB more than the short one, and the million-frame plot at most
# that much more than the short drive's plot.
#
#   bench/memory.sh [BUILD_DIR]      (default: build/linux-release)
#
# SHORT, LONG and PLOT (30000, 300000 and 1000000 frames) and BOUND_MB (30) may be set in the
# environment; KEEP=DIR keeps the runs' folders there. The captures are made by the plug-in
# itself, capture on, from the built-in drive at 60 Hz. Each figure is the peak resident set of
# the program and of every process it waited for (the report's Python), as /usr/bin/time takes
# it from wait4. The table goes to standard output and to BUILD_DIR/bench/memory.txt.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/linux-release}
host=$build/tools/orrindale-host
plot=$build/tools/plot-drive.py
plugin=$build/Orrindale.so
short=${SHORT:-30000}
long=${LONG:-300000}
million=${PLOT:-1000000}
bound=${BOUND_MB:-30}

for file in "$host" "$plugin" "$plot"; do
  if [[ ! -e $file ]]; then
    echo "memory.sh: no $file; build it first: cmake --preset linux-release && cmake --build --preset linux-release" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "memory.sh: /usr/bin/time is not installed (Debian's package time; scripts/setup installs it)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${KEEP:-$work}
mkdir -p "$out"

# The plug-in twice, as a user installs it: with capture on, for the captures, and without.
settings() {
  cat <<JSON
{
    "Karvoss": {
        "enabled": true,
        "surface": true,
        "velocity": true,
        "heaveswaysurge": true,$1
        "telemetry": "Default"
    }
}
JSON
}
mkdir -p "$work/capturing" "$work/plain"
cp "$plugin" "$work/capturing/"
cp "$plugin" "$work/plain/"
settings $'\n        "capture": "captures",' >"$work/capturing/settings.json"
settings "" >"$work/plain/settings.json"
settings $'\n        "unwrap_angles": true,\n        "settle_after_gaps": true,' >"$work/shaped.json"
capturing=$work/capturing/$(basename "$plugin")
plain=$work/plain/$(basename "$plugin")

declare -A rss seconds
# measure NAME COMMAND...: runs it, its output in $out/NAME.log; its peak resident set in kB.
measure() {
  local name=$1
  shift
  if ! /usr/bin/time -f "%M %e" -o "$work/$name.time" "$@" >"$out/$name.log" 2>&1; then
    cat "$out/$name.log" >&2
    echo "memory.sh: $name failed: $*" >&2
    exit 1
  fi
  read -r rss[$name] seconds[$name] < <(tail -n 1 "$work/$name.time")
}

for n in "$short" "$long"; do
  rm -rf "$work/capturing/captures"
  measure "capture-$n" "$host" --quiet --frames "$n" --out "$out/capture-$n" "$capturing"
  mv "$work/capturing/captures/"orrindale-capture-*.csv "$out/capture-$n.csv"
  measure "play-$n" "$host" --quiet --frames "$n" --out "$out/play-$n" "$plain"
  measure "replay-$n" "$host" --quiet --scenario "$out/capture-$n.csv" --out "$out/replay-$n" "$plain"
  measure "report-$n" "$host" --quiet --report --scenario "$out/capture-$n.csv" \
    --out "$out/report-$n" "$plain"
  measure "compare-$n" "$host" --quiet --compare "$work/shaped.json" --frames "$n" \
    --out "$out/compare-$n" "$plain"
  # Each replay compared every record it sent with the captured one, and found them alike.
  for run in replay report; do
    if ! grep -Eq "^  records as captured: ([0-9]+) of \1\$" "$out/$run-$n/summary.txt"; then
      echo "memory.sh: the $run of the $n-frame capture did not send the records as captured:" >&2
      cat "$out/$run-$n/summary.txt" >&2
      exit 1
    fi
  done
  if ! grep -q '<img src="data:image/png' "$out/report-$n/report.html"; then
    echo "memory.sh: the report of the $n-frame capture has no plot; see $out/report-$n/report.html" >&2
    exit 1
  fi
done
measure "plot-$short" "$plot" "$out/play-$short/telemetry.csv" "$out/plot-$short.png"
"$host" --quiet --frames "$million" --out "$out/play-$million" "$plain"
measure "plot-$million" "$plot" "$out/play-$million/telemetry.csv" "$out/plot-$million.png"

table=$build/bench/memory.txt
mkdir -p "$(dirname "$table")"
failed=0
{
  printf 'Peak resident memory, MB (seconds); a capture of %d frames is %d MB, of %d frames %d MB\n' \
    "$short" $(($(stat -c %s "$out/capture-$short.csv") / 1000000)) \
    "$long" $(($(stat -c %s "$out/capture-$long.csv") / 1000000))
  printf '%-34s %16s %16s %12s\n' "" "$short frames" "$long frames" "more"
  row() {
    local what=$1 a=$2 b=$3
    local more=$(((rss[$b] - rss[$a] + 512) / 1024))
    local verdict=""
    if ((rss[$b] - rss[$a] > bound * 1024)); then
      verdict="  more than $bound MB"
      failed=1
    fi
    printf '%-34s %9.1f (%4.1f) %9.1f (%4.1f) %9d MB%s\n' "$what" \
      "$(awk -v k="${rss[$a]}" 'BEGIN { print k / 1024 }')" "${seconds[$a]}" \
      "$(awk -v k="${rss[$b]}" 'BEGIN { print k / 1024 }')" "${seconds[$b]}" "$more" "$verdict"
  }
  row "capture made (capture on)" "capture-$short" "capture-$long"
  row "play" "play-$short" "play-$long"
  row "replay of the capture" "replay-$short" "replay-$long"
  row "replay of the capture, --report" "report-$short" "report-$long"
  row "play, --compare" "compare-$short" "compare-$long"
  printf '%-34s %16s %16s\n' "" "$short frames" "$million frames"
  row "plot-drive.py" "plot-$short" "plot-$million"
} >"$table"
cat "$table"
if ((failed)); then
  echo "memory.sh: a longer drive needed more than $bound MB more than the shorter one" >&2
  exit 1
fi
