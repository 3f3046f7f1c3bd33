# Shared by the tests that run the real kestrova on the X display that
# xvfb-run provides. Source it, then:
#   start_kestrova BINARY OUT_DIR   starts the program in a private session
#                                   under OUT_DIR (sets $pid): new_session
#                                   then launch_kestrova
#   new_session OUT_DIR             a fresh private session; a program that
#                                   lies outside a build folder keeps its
#                                   files in $out/config/kestrova
#   launch_kestrova BINARY          starts the program in that session
#   wait_main_window                waits for the main window (sets $id)
#   close_main_window               closes it as a window manager does and
#                                   fails unless the program ends within 10 s

start_kestrova() {
  new_session "$2"
  launch_kestrova "$1"
}

new_session() {
  out=$1
  rm -rf "$out"
  mkdir -p "$out/tmp" "$out/work" "$out/run" "$out/config"
  chmod 700 "$out/run"
  # Private runtime and temporary folders give this instance its own
  # single-instance socket, so a kestrova the user runs does not answer for it.
  export TMPDIR="$out/tmp"
  export XDG_RUNTIME_DIR="$out/run"
  export XDG_CONFIG_HOME="$out/config"
  # A real window on the virtual display, whatever the caller's environment says.
  export QT_QPA_PLATFORM=xcb
  cd "$out/work"
}

launch_kestrova() {
  "$1" >"$out/stdout.log" 2>"$out/stderr.log" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
}

wait_main_window() {
  id=""
  for _ in $(seq 1 100); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"KV  \(ver\./ {print $1; exit}')
    [ -n "$id" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "kestrova ended early"; cat "$out/stderr.log"; exit 1; }
    sleep 0.1
  done
  echo "no main window appeared"
  exit 1
}

close_main_window() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/x_close_window.py" "$id"
  # The fade-out takes 1.5 s.
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "kestrova still runs 10 s after its main window was closed"
  xwininfo -root -tree | grep '"KV  (ver\.' || true
  exit 1
}
