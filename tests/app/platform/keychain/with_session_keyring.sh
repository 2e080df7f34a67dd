#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring
# (the Secret Service), created in throw-away home and runtime folders.
# The bus, the keyring and whatever the bus starts write to /dev/null: holding
# the caller's output open would keep it waiting after the command has ended.
set -eu
HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export HOME XDG_RUNTIME_DIR
bus_pid=
stop_session() {
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  rm -rf "$HOME" "$XDG_RUNTIME_DIR"
}
trap stop_session EXIT
bus_info=$XDG_RUNTIME_DIR/bus-info
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
  3>"$bus_info.address" 4>"$bus_info.pid" </dev/null >/dev/null 2>&1
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus_info.address")
bus_pid=$(head -n1 "$bus_info.pid")
export DBUS_SESSION_BUS_ADDRESS
printf kestrova-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
status=0
"$@" || status=$?
exit "$status"
