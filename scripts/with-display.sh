#!/usr/bin/env bash
# Runs a command on a virtual X display of its own with a small window
# manager, as an operator's desktop would have one:
#   with-display.sh COMMAND [ARGS...]
# DISPLAY (and PELORN_REAL_DISPLAY=1) is set for the command; the X server
# and the window manager are stopped afterwards. The command's exit status is the script's.
set -euo pipefail
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "with-display: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
xvfb=""
wm=""
stop() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap 'stop || true' EXIT

# The server picks a free display number and writes it once it accepts
# clients.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "with-display: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# The window manager runs its start-up command once it manages the screen.
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/wm.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  [ -e "$work/wm-ready" ] && break
  kill -0 "$wm" 2>/dev/null || { cat "$work/wm.log" >&2; exit 1; }
  sleep 0.1
done
[ -e "$work/wm-ready" ] || { echo "with-display: the window manager did not start" >&2; exit 1; }

# Tests that need a real display fail rather than skip on this one.
export PELORN_REAL_DISPLAY=1
status=0
"$@" || status=$?
exit "$status"
