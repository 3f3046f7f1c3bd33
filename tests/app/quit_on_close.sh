#!/usr/bin/env bash
# Closes the real kestrova's main window the way a window manager's close
# button does, with the fade-out on (the default), and checks that the
# program ends after the fade: no invisible window stays behind.
#   quit_on_close.sh KESTROVA_BINARY OUT_DIR
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
start_kestrova "$binary" "$2"
wait_main_window
sleep 1.5  # past the fade-in

close_main_window
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "kestrova ended with status $status"; cat "$out/stderr.log"; exit 1; }
echo "closed and ended"
