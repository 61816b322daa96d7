#!/usr/bin/env bash
# Instructions per frame under callgrind: the plug-in's OnFrameUpdate, the lean reference frame
# and the host-call floor, and the ratios between them; and the host simulator's replay of a
# capture against a one-pass reading of that capture (bench/one_pass_reader.cpp). Instruction counts do not depend on how
# busy the machine is, so these are the figures to compare across runs.
#
#   bench/callgrind.sh [--check] [BUILD_DIR]      (default: build/linux-release)
#
# --check: exit 1 when a ratio, the plain frame's count or the replay's count passes its target (a
# CTest of the linux-release preset, bench.callgrind); the counts repeat run after run (the
# captured frame's, which holds the writer thread's rounds, within a few tenths), so a frame that
# grows past its target fails there.
#
# Each kind runs twice in the benchmark binary's driver mode, N1 and N2 frames (N1=4096 and
# N2=24576 unless set in the environment); the difference of the two totals divided by N2-N1
# cancels the process's start-up and the first frames' one-time costs (lazy binding, first-use
# statics). The lean host's vehicle starts over every 4096 frames, so a difference of a multiple
# of 4096 frames holds whole cycles of it. KEEP=DIR keeps the callgrind output files there, for
# callgrind_annotate.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi
build=${1:-$root/build/linux-release}
bin=$build/bench/orrindale_bench
n1=${N1:-4096}
n2=${N2:-24576}

if [[ ! -x $bin ]]; then
  echo "callgrind.sh: no $bin; build it first: cmake --preset linux-release && cmake --build --preset linux-release" >&2
  exit 2
fi
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 2; }
if ((n2 <= n1)); then
  echo "callgrind.sh: N2 must be larger than N1" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${KEEP:-$work}
mkdir -p "$out"

# total KIND HOST FRAMES: the instructions of one whole run, of the host's thread alone (with
# capture on, the writer thread runs beside it).
total() {
  local file=$out/callgrind.$1.$2.$3
  if ! valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$file" \
      "$bin" --run="$1" --host="$2" --frames="$3" >"$work/stdout" 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    echo "callgrind.sh: the run of $1 ($2 host, $3 frames) failed" >&2
    exit 1
  fi
  sed -n 's/^summary: *//p' "$file-01"
}

declare -A per_frame
# per KIND HOST [N1 N2 KEY]: instructions per frame, to three decimals.
per() {
  local a b from=${3:-$n1} to=${4:-$n2} key=${5:-$1.$2}
  a=$(total "$1" "$2" "$from")
  b=$(total "$1" "$2" "$to")
  per_frame[$key]=$(awk -v a="$a" -v b="$b" -v n1="$from" -v n2="$to" \
    'BEGIN { printf "%.3f", (b - a) / (n2 - n1) }')
  local unit=frame
  [[ $1 == draw ]] && unit=draw
  printf '%-14s %-8s %12.1f instructions per %s' "$1" "$2" "${per_frame[$key]}" "$unit"
  [[ $from == "$n1" && $to == "$n2" ]] && echo || echo " ($from and $to frames)"
}

# ratio A B LABEL [TARGET]: A / B; with a target, one that passes it is counted.
passed=0
ratio() {
  awk -v a="${per_frame[$1]}" -v b="${per_frame[$2]}" -v label="$3" \
    'BEGIN { printf "%-46s %.3f\n", label, a / b }'
  if [[ -n ${4:-} ]] && awk -v a="${per_frame[$1]}" -v b="${per_frame[$2]}" -v t="$4" \
      'BEGIN { exit !(a / b > t) }'; then
    echo "callgrind.sh: $3: past its target" >&2
    passed=$((passed + 1))
  fi
}

echo "callgrind, $n1 and $n2 frames per kind, $bin"
for kind in frame reference floor host-paused engine-off not-connected draw frame-shaped \
  reference-shaped; do
  per "$kind" trivial
done
for kind in frame reference floor; do
  per "$kind" lookup
done
# Capture on against off, over 1024 and 4032 frames: fewer than the capture's buffer holds, so
# that the writer, which under valgrind shares one processor with the host and formats far more
# slowly than it does beside it, cannot make the host drop frames (a dropped frame costs less).
per frame trivial 1024 4032 frame.small
per frame-capture trivial 1024 4032 frame-capture.small

# The simulator's replay of a capture against the one-pass reading of it: a capture of the
# built-in drive at 60 Hz that drops no frame (orrindale_starved_capture --whole), of R1 and R2
# frames, replayed plainly (--quiet --scenario CAPTURE, no --report) and read once by
# bench/one_pass_reader.cpp; the difference of the two totals divided by R2-R1, per frame and per
# row (a row a frame).
r1=${R1:-4000}
r2=${R2:-20000}
captures=$work/captures
mkdir -p "$captures/component"
printf '%s\n' '{ "Karvoss": { "enabled": true, "surface": true, "velocity": true,' \
  '  "heaveswaysurge": true, "telemetry": "Default", "capture": "captures" } }' \
  >"$captures/component/settings.json"
# program_total KEY COMMAND...: the instructions of one run of a command.
program_total() {
  local file=$out/callgrind.$1
  shift
  if ! valgrind --tool=callgrind --callgrind-out-file="$file" "$@" >"$work/stdout" 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    echo "callgrind.sh: $* failed under callgrind" >&2
    exit 1
  fi
  sed -n 's/^summary: *//p' "$file"
}
for n in "$r1" "$r2"; do
  rm -rf "$captures/component/captures"
  "$build/tests/host/orrindale_starved_capture" "$captures/component" --whole "$n" 60 >/dev/null
  mv "$captures/component/captures/"orrindale-capture-*.csv "$captures/drive-$n.csv"
done
declare -A replay_total read_total
for n in "$r1" "$r2"; do
  replay_total[$n]=$(program_total "replay.$n" "$build/tools/orrindale-host" --quiet \
    --scenario "$captures/drive-$n.csv" --out "$work/replay-$n" "$build/Orrindale.so")
  read_total[$n]=$(program_total "read.$n" "$build/bench/orrindale_one_pass_reader" \
    "$captures/drive-$n.csv")
done
for kind in replay read; do
  declare -n totals=${kind}_total
  per_frame[$kind]=$(awk -v a="${totals[$r1]}" -v b="${totals[$r2]}" -v n1="$r1" -v n2="$r2" \
    'BEGIN { printf "%.3f", (b - a) / (n2 - n1) }')
done
printf '%-23s %12.1f instructions per frame (%s and %s frames)\n' "replay of a capture" \
  "${per_frame[replay]}" "$r1" "$r2"
printf '%-23s %12.1f instructions per row\n' "one-pass reading of it" "${per_frame[read]}"

# most KEY LABEL BOUND: a count held to an absolute bound.
most() {
  awk -v a="${per_frame[$1]}" -v label="$2" 'BEGIN { printf "%-46s %.1f\n", label, a }'
  if awk -v a="${per_frame[$1]}" -v t="$3" 'BEGIN { exit !(a > t) }'; then
    echo "callgrind.sh: $2: past its target" >&2
    passed=$((passed + 1))
  fi
}

echo
most frame.trivial "frame per frame (target <= 546)" 546
ratio frame.trivial reference.trivial "frame / reference (target <= 1.10)" 1.10
ratio reference.trivial floor.trivial "reference / floor (trivial host)"
ratio frame.trivial floor.trivial "frame / floor (trivial host)"
ratio frame.lookup reference.lookup "frame / reference (lookup host)"
ratio reference.lookup floor.lookup "reference / floor (lookup host)"
ratio frame.lookup floor.lookup "frame / floor (lookup host)"
ratio frame-capture.small frame.small "capture on / off (target <= 1.25)" 1.25
ratio frame-shaped.trivial frame.trivial "shaping on / off (target <= 1.10)" 1.10
ratio frame-shaped.trivial reference-shaped.trivial "shaped frame / shaped reference"
ratio replay read "replay / one-pass reading (target <= 4)" 4
most replay "replay per frame (target <= 70000)" 70000
if ((check && passed > 0)); then
  exit 1
fi
