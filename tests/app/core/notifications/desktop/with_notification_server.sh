#!/usr/bin/env bash
# Runs a command with a desktop notification server of its own: a private
# D-Bus session, an X server (Xvfb) on a free display and dunst on both, in
# throw-away home and runtime folders. Everything started here writes to
# /dev/null or to files (holding the caller's output open would keep it
# waiting) and is stopped by its process id at exit.
set -eu
HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export HOME XDG_RUNTIME_DIR
bus_pid=
display_pid=
dunst_pid=
stop_session() {
  for pid in $dunst_pid $display_pid $bus_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$HOME" "$XDG_RUNTIME_DIR"
}
trap stop_session EXIT
info=$XDG_RUNTIME_DIR/session

dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
  3>"$info.address" 4>"$info.pid" </dev/null >/dev/null 2>&1
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$info.address")
bus_pid=$(head -n1 "$info.pid")
export DBUS_SESSION_BUS_ADDRESS

Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$info.display" </dev/null >/dev/null 2>&1 &
display_pid=$!
for _ in $(seq 200); do [ -s "$info.display" ] && break; sleep 0.05; done
DISPLAY=:$(head -n1 "$info.display")
export DISPLAY

dunst </dev/null >/dev/null 2>&1 &
dunst_pid=$!
# Ready once it answers on the bus.
for _ in $(seq 200); do dunstctl is-paused >/dev/null 2>&1 && break; sleep 0.05; done

status=0
"$@" || status=$?
exit "$status"
