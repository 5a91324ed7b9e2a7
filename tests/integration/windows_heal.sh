#!/bin/sh
# --verify and --repair on Windows: launcher.exe under Wine checks a sample
# installation (a loose file and an archive gone, an archive cut short)
# against a manifest published by epktool.exe on a real nginx on the Linux
# side, names each fault, and repairs it; the player's own files stay.
#   windows_heal.sh BIN_DIR WINE
set -eu
. "$(dirname "$0")/wine_test.sh"
begin_wine_test "$1" "$2" launcher-wintest
s=$work/src/v1
mkdir -p "$s/world/map" "$s/ui" "$work/v1/data"
printf 'map A, version 1\n' >"$s/world/map/a.txt"
printf 'skin of version 1\n' >"$s/ui/skin.txt"
printf 'readme 1.0\n' >"$work/v1/readme.txt"
epktool pack "$s/world" "$work/v1/data/world.epk" --method lzo >/dev/null
epktool pack "$s/ui" "$work/v1/data/ui.epk" --method lzma >/dev/null
www=$work/www
mkdir -p "$www" "$work/nginx"
epktool publish "$work/v1" --version 1.0 --out "$www/m" >/dev/null || fail "publish"
start_plain_nginx "$work" "$www"
printf '[version]\nlatest_launch=1\nlatest_game=1.0\nurl=%s/patches/\nmanifest=m/manifest-1.0.ini\n[patch]\n' "$url" >"$www/patchinfo.ini"
wait_for_url "$url/patchinfo.ini"
game=$work/game
cp -r "$work/v1" "$game"
mkdir -p "$game/launcher" "$work/run" "$game/saves"
echo mine > "$game/saves/x.sav"
cp "$bin/launcher.exe" "$game/"
cp "$(dirname "$0")/../../res/launcher_table.ini" "$game/launcher/"
printf '[Launcher]\r\nPatchInfo=%s/patchinfo.ini\r\nServerInfo=%s/serverinfo.ini\r\nGameExe=demo-game.exe\r\n' "$url" "$url" >"$game/launcher/launcher.ini"
printf '[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n' >"$game/launcher/version.ini"
export LAUNCHER_UI=console LAUNCHER_TRACE="$work/trace.log" XDG_RUNTIME_DIR="$work/run"
rm "$game/readme.txt"; rm "$game/data/ui.epk"
head -c 100 "$game/data/world.epk" > "$work/w" ; mv "$work/w" "$game/data/world.epk"
status=0
(cd "$game" && "$wine" launcher.exe --verify </dev/null >"$work/out.log" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "--verify ended with status $status: $(cat "$work/out.log")"
for finding in "missing	readme.txt" "missing	data/ui.epk" "unreadable-archive	data/world.epk"; do
  grep -q "^$finding" "$work/out.log" || fail "--verify did not name $finding: $(cat "$work/out.log")"
done
echo "ok: --verify named each fault"
status=0
(cd "$game" && "$wine" launcher.exe --repair </dev/null >"$work/out.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "--repair ended with status $status: $(cat "$work/out.log")"
epktool verify-install "$game" "$www/m/manifest-1.0.ini" >/dev/null || fail "still differs after --repair"
[ "$(cat "$game/saves/x.sav")" = mine ] || fail "the player's own file changed"
echo "ok: --repair restored the installation"
