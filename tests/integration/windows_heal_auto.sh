#!/bin/sh
# The update's automatic heal on Windows: launcher.exe under Wine finds no
# patch from the installed 1.0 to the latest 1.1, heals the installation from
# the manifest of 1.1 published by epktool.exe on a real nginx on the Linux
# side, records 1.1 and starts the game; the player's own files stay.
#   windows_heal_auto.sh BIN_DIR WINE
set -eu
. "$(dirname "$0")/wine_test.sh"
begin_wine_test "$1" "$2" launcher-wintest
for v in 1 2; do
  s=$work/src/v$v
  mkdir -p "$s/world/map" "$s/ui" "$work/v$v/data"
  printf 'map A, version %s\n' "$v" >"$s/world/map/a.txt"
  printf 'skin\n' >"$s/ui/skin.txt"
  printf 'readme %s\n' "$v" >"$work/v$v/readme.txt"
  epktool pack "$s/world" "$work/v$v/data/world.epk" --method lzo >/dev/null
  epktool pack "$s/ui" "$work/v$v/data/ui.epk" --method lzma >/dev/null
done
www=$work/www
mkdir -p "$www"
epktool publish "$work/v2" --version 1.1 --out "$www/m" >/dev/null || fail "publish"
start_plain_nginx "$work" "$www"
printf '[version]\nlatest_launch=1\nlatest_game=1.1\nurl=%s/patches/\nprefix=game\nsuffix=epk\nmanifest=m/manifest-1.1.ini\n[patch]\n' \
  "$url" >"$www/patchinfo.ini"
printf '[server]\r\nname=Test realm\r\n' >"$www/serverinfo.ini"
wait_for_url "$url/patchinfo.ini"
game=$work/game
cp -r "$work/v1" "$game"
mkdir -p "$game/launcher" "$work/run" "$game/saves"
echo mine >"$game/saves/x.sav"
cp "$bin/launcher.exe" "$bin/demo-game.exe" "$game/"
cp "$(dirname "$0")/../../res/launcher_table.ini" "$game/launcher/"
printf '[Launcher]\r\nPatchInfo=%s/patchinfo.ini\r\nServerInfo=%s/serverinfo.ini\r\nGameExe=demo-game.exe\r\n' \
  "$url" "$url" >"$game/launcher/launcher.ini"
printf '[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n' >"$game/launcher/version.ini"
export LAUNCHER_UI=console LAUNCHER_TRACE="$work/trace.log" XDG_RUNTIME_DIR="$work/run"
export DEMO_GAME_SECONDS=0
status=0
(cd "$game" && "$wine" launcher.exe web test </dev/null >"$work/out.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the launcher ended with status $status: $(cat "$work/out.log")"
grep -q "^autoheal	done	1.1" "$work/trace.log" || fail "no heal to 1.1"
grep -q "LocalGame=1.1" "$game/launcher/version.ini" || fail "1.1 was not recorded"
grep -q "^box" "$work/trace.log" && fail "a box was shown"
grep -q "^start	.*demo-game.exe" "$work/trace.log" || fail "the game was not started"
epktool verify-install "$game" "$www/m/manifest-1.1.ini" >/dev/null || fail "differs from 1.1"
[ "$(cat "$game/saves/x.sav")" = mine ] || fail "the player's own file changed"
echo "ok: the launcher healed 1.0 to 1.1 and started the game"
