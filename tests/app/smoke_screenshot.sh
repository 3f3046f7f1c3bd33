#!/usr/bin/env bash
# Starts the real kestrova on the X display that xvfb-run provides, waits for
# its main window, lets the fade-in finish and saves a screenshot of the
# window as OUT_DIR/main_window.png.
#   smoke_screenshot.sh KESTROVA_BINARY OUT_DIR
set -euo pipefail
binary=$1
source "$(dirname "$0")/x_session.sh"
start_kestrova "$binary" "$2"
wait_main_window
# The fade-in takes 17 steps of 50 ms.
sleep 1.5
import -window "$id" "$out/main_window.png"
import -window root "$out/screen.png"
kill -0 "$pid" || { echo "kestrova ended while the screenshot was taken"; exit 1; }

# A second start hands over to the first one and ends by itself.
timeout 20 "$binary" >"$out/second.log" 2>&1 || { echo "the second start did not end cleanly"; exit 1; }
kill -0 "$pid" || { echo "the first instance ended when the second started"; exit 1; }
windows=$(xwininfo -root -tree | grep -c '"KV  (ver\.' || true)
[ "$windows" -eq 1 ] || { echo "expected one main window, found $windows"; exit 1; }
echo "screenshot: $out/main_window.png"
