#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the files land
# where desktops look for them, and that the installed programs keep their
# files in the user's folder, never beside themselves (even run as root).
#   install_test.sh CMAKE BUILD_DIR OUT_DIR gui|cli
set -euo pipefail
cmake=$1
build=$2
out=$3
kind=$4
rm -rf "$out"
mkdir -p "$out/run" "$out/home"
chmod 700 "$out/run"
prefix="$out/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$out/install.log"

fail() { echo "$*"; exit 1; }
expected=(bin/kestrova-cli)
if [ "$kind" = gui ]; then
  expected+=(bin/kestrova share/applications/kestrova.desktop)
  for size in 16 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/kestrova.png"); done
fi
for f in "${expected[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done
[ "$(ls "$prefix/bin" | wc -l)" -eq "$( [ "$kind" = gui ] && echo 2 || echo 1)" ] || fail "unexpected programs: $(ls "$prefix/bin")"
# The programs carry all their code: no library or module of their own.
[ "$(ls "$prefix")" = "$( [ "$kind" = gui ] && printf 'bin\nshare' || echo bin)" ] || fail "unexpected folders: $(ls "$prefix")"

export HOME="$out/home" XDG_CONFIG_HOME="$out/config" XDG_RUNTIME_DIR="$out/run"
user="$out/config/kestrova"
"$prefix/bin/kestrova-cli" colors upload >/dev/null
"$prefix/bin/kestrova-cli" colors indices --transparent 5 >/dev/null
[ -d "$user/pal" ] || fail "the carried palettes are not in $user"
[ -f "$user/kv.ini" ] || fail "kv.ini is not in $user"

# The installed program writes and reads the strings workbook.
cli=("$prefix/bin/kestrova-cli" --app-dir "$out/work" --ini "$out/work/kv.ini")
mkdir -p "$out/work"
"$prefix/bin/kestrova-cli" sample -o "$out/work" >/dev/null
"${cli[@]}" extract "$out/work/sample-address.bin" >/dev/null
"${cli[@]}" rom unpack >/dev/null
"${cli[@]}" strings export >"$out/export.log" 2>&1 || fail "strings export failed: $(cat "$out/export.log")"
"${cli[@]}" strings import >"$out/import.log" 2>&1 || fail "strings import failed: $(cat "$out/import.log")"

if [ "$kind" = gui ]; then
  # The desktop application writes kv.ini with the default folders at start.
  rm -f "$user/kv.ini"
  QT_QPA_PLATFORM=offscreen "$prefix/bin/kestrova" >"$out/gui.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do [ -f "$user/kv.ini" ] && break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -f "$user/kv.ini" ] || fail "the desktop application wrote no kv.ini into $user"
  grep -q "Sections=$user/Sections/" "$user/kv.ini" || grep -q "Sections = $user/Sections/" "$user/kv.ini" ||
    fail "the sections folder is not in $user: $(cat "$user/kv.ini")"
fi
leftovers=$(find "$prefix" -newer "$out/install.log" -type f)
[ -z "$leftovers" ] || fail "written beside the programs: $leftovers"
echo "installed and keeping its files in $user"
