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

python3 "$here/x_close_window.py" "$id"
# The fade-out takes 1.5 s.
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "kestrova still runs 10 s after its window was closed"
  xwininfo -root -tree | grep '"KV  (ver\.' || true
  exit 1
fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "kestrova ended with status $status"; cat "$out/stderr.log"; exit 1; }
echo "closed and ended"
