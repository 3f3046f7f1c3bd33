#!/usr/bin/env bash
# Starts the real kestrova on the X display that xvfb-run provides, waits for
# its main window, lets the fade-in finish and saves a screenshot of the
# window as OUT_DIR/main_window.png.
#   smoke_screenshot.sh KESTROVA_BINARY OUT_DIR
set -euo pipefail
binary=$1
out=$2
rm -rf "$out"
mkdir -p "$out/tmp" "$out/work" "$out/run"
chmod 700 "$out/run"
# Private runtime and temporary folders give this instance its own
# single-instance socket, so a kestrova the user runs does not answer for it.
export TMPDIR="$out/tmp"
export XDG_RUNTIME_DIR="$out/run"
# A real window on the virtual display, whatever the caller's environment says.
export QT_QPA_PLATFORM=xcb
cd "$out/work"
"$binary" >"$out/stdout.log" 2>"$out/stderr.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

id=""
for _ in $(seq 1 100); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"KV  \(ver\./ {print $1; exit}')
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "kestrova ended early"; cat "$out/stderr.log"; exit 1; }
  sleep 0.1
done
[ -n "$id" ] || { echo "no main window appeared"; exit 1; }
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
