#!/usr/bin/env bash
# Opens every editor window of the real kestrova from the keyboard, on the
# files of the sample image, and closes each the way a window manager's
# close button does; then closes the main window and checks that the
# program ends. Offscreen tests cannot see a window that refuses to close.
#   editors_close.sh KESTROVA KESTROVA_CLI OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
binary=$(realpath "$1")
cli_binary=$(realpath "$2")
new_session "$(realpath -m "$3")"
# Outside the build folder the program keeps its files in the user's folder.
mkdir -p "$out/app"
cp "$binary" "$out/app/kestrova"
folder=$out/config/kestrova
cli=("$cli_binary" --app-dir "$folder" --ini "$folder/kv.ini")
"${cli[@]}" sample -o "$out/sample" >/dev/null
"${cli[@]}" extract "$out/sample/sample-address.bin" >/dev/null
"${cli[@]}" rom unpack >/dev/null
launch_kestrova "$out/app/kestrova"
wait_main_window
sleep 1.5  # past the fade-in

window_named() { xwininfo -root -tree 2>/dev/null | awk -v t="\"$1" 'index($0, t) {print $1; exit}'; }
failed=0
# Menu mnemonic, item mnemonic, caption of the window it opens.
while IFS='|' read -r menu item caption; do
  editor=""
  # A loaded machine may take the item key before the menu is up: try again.
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$id"
    xdotool key "alt+$menu"
    sleep 0.5
    xdotool key "$item"
    for _ in $(seq 1 50); do
      editor=$(window_named "$caption")
      [ -n "$editor" ] && xwininfo -id "$editor" | grep -q 'IsViewable' && break 2
      editor=""
      sleep 0.1
    done
    xdotool key Escape
  done
  if [ -z "$editor" ]; then
    echo "$caption did not open"; failed=1; continue
  fi
  python3 "$here/x_close_window.py" "$editor"
  for _ in $(seq 1 50); do
    xwininfo -id "$editor" 2>/dev/null | grep -q 'IsViewable' || break
    sleep 0.1
  done
  if xwininfo -id "$editor" 2>/dev/null | grep -q 'IsViewable'; then
    echo "$caption stays open after a close request"; failed=1
  else
    echo "$caption opened and closed"
  fi
done <<'ITEMS'
e|r|Rom.bin Editor
e|s|Strings.bin Editor
e|f|Fonts.bin Editor
e|b|Bitmaps.bin Editor
t|l|Light Meter Editor
t|b|Bitrate Editor
t|s|Search Palettes
ITEMS

close_main_window
[ "$failed" -eq 0 ]
