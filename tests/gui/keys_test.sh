#!/bin/sh
# The playback's keys on screen, pressed as a person presses them (xdotool, in the X server that
# xvfb-run made for this test): G with a frame or a time typed, left arrow and B back, right arrow
# a step on while the run is held. What the host did is read from its log as it plays; the
# records sent up to the frame reached must be those of a straight play to that frame.
#
#   keys_test.sh HOST PLUGIN OUT
set -eu
host=$1
plugin=$2
out=$3
rm -rf "$out" "$out-straight"

"$host" --quiet --out "$out" --interactive --control "goto 100" --frames 300 "$plugin" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
# The run's files as they are written, in its work folder.
log=$out/.orrindale-work/new/host.log
csv=$out/.orrindale-work/new/telemetry.csv

fail() {
  echo "keys_test: $*" >&2
  exit 1
}
# The host's line in its log, or the recorder's row of a frame, within ten seconds.
wait_for() {
  for _ in $(seq 100); do
    grep -qF "$1" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no '$1' in the host's log"
}
wait_for_row() {
  for _ in $(seq 100); do
    [ "$(tail -n 1 "$csv" 2>/dev/null | cut -d, -f1)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the last record is not of frame $1"
}
# Held down for a quarter of a second, as a finger holds a key: the toolkit reads the keys once a
# frame, and a press released within the same frame would not be seen (on a loaded machine a
# frame can take a tenth of a second); the server's key repeat starts later than that.
tap() {
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 0.25
    xdotool keyup "$key"
    sleep 0.2
  done
}
same_as_straight() {
  "$host" --quiet --out "$out-straight" --frames "$1" "$plugin"
  cmp "$csv" "$out-straight/telemetry.csv" || fail "the records up to frame $(($1 - 1)) differ from a straight play"
}

wait_for "on to frame 100"
window=$(xdotool search --name '^orrindale-host$' | head -n 1)
[ -n "$window" ] || fail "no window named orrindale-host"
xdotool windowfocus "$window"

tap g 5 0 Return
wait_for "back to frame 50: the plug-in is loaded anew and played again from frame 0"
tap Left
wait_for "back to frame 49:"
tap b
wait_for "back to frame 48:"
tap Right
wait_for_row 49
same_as_straight 50
tap g 1 s Return
wait_for "on to frame 59"
wait_for_row 59
same_as_straight 60
echo "keys_test: ok"
