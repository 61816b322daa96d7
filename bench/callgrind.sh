#!/usr/bin/env bash
# Instructions per frame under callgrind: the plug-in's OnFrameUpdate, the lean reference frame
# and the host-call floor, and the ratios between them. Instruction counts do not depend on how
# busy the machine is, so these are the figures to compare across runs.
#
#   bench/callgrind.sh [--check] [BUILD_DIR]      (default: build/linux-release)
#
# --check: exit 1 when a ratio passes its target (a CTest of the linux-release preset,
# bench.callgrind); the counts repeat run after run (the captured frame's, which holds the
# writer thread's rounds, within a few tenths), so a frame that grows past its target fails there.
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
echo
ratio frame.trivial reference.trivial "frame / reference (target <= 1.10)" 1.10
ratio reference.trivial floor.trivial "reference / floor (trivial host)"
ratio frame.trivial floor.trivial "frame / floor (trivial host)"
ratio frame.lookup reference.lookup "frame / reference (lookup host)"
ratio reference.lookup floor.lookup "reference / floor (lookup host)"
ratio frame.lookup floor.lookup "frame / floor (lookup host)"
ratio frame-capture.small frame.small "capture on / off (target <= 1.25)" 1.25
ratio frame-shaped.trivial frame.trivial "shaping on / off (target <= 1.10)" 1.10
ratio frame-shaped.trivial reference-shaped.trivial "shaped frame / shaped reference"
if ((check && passed > 0)); then
  exit 1
fi
