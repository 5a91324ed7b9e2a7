#!/bin/sh
# The Windows window demo (scripts/demo --windows-window): builds the Windows
# programs, lays out a sample installation (game 1.0) and an update server
# (nginx on a free loopback port, plain HTTP) with a patch to 1.1 made by
# epktool.exe, and runs launcher.exe under Wine in its window on a private
# virtual display, in a Wine prefix of its own (build-win/wineprefix-window).
# It saves screenshots of the update in progress and of its end, then
# presses the start button, which starts the game stand-in.
#   DEMO_SHOTS=DIR   where the screenshots go (default: the temporary folder, kept)
#   DEMO_KEEP=1      keep the temporary folder
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup
scripts/build build-win >/dev/null
bin=$root/build-win/bin
for program in launcher.exe epktool.exe demo-game.exe; do
  [ -f "$bin/$program" ] || { echo "demo: $bin/$program was not built" >&2; exit 1; }
done
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

work=$(mktemp -d "${TMPDIR:-/tmp}/launcher-windemo-XXXXXX")
shots=${DEMO_SHOTS:-$work}
nginx_pid="" xvfb_pid="" launcher_pid=""
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  if [ "${DEMO_KEEP:-}" = 1 ] || [ -z "${DEMO_SHOTS:-}" ]; then
    echo "demo: kept $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT INT TERM

echo "== A private virtual display and Wine prefix"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do grep -q '^[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
DISPLAY=:$(head -n1 "$work/display")
WINEPREFIX=$root/build-win/wineprefix-window
export DISPLAY WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" XDG_RUNTIME_DIR=$work
unset WAYLAND_DISPLAY LAUNCHER_UI
mkdir -p "$WINEPREFIX"
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1 || true
wineserver -p

echo "== Sample game 1.0 and 1.1, the patch between them made by epktool.exe"
for v in 1 2; do
  mkdir -p "$work/src$v/world" "$work/v$v/data"
  printf 'map A, version %s\n' "$v" >"$work/src$v/world/a.txt"
  printf 'Demo game, version 1.%s\n' "$((v - 1))" >"$work/v$v/readme.txt"
  "$wine" "$bin/epktool.exe" pack "$work/src$v/world" "$work/v$v/data/world.epk" >/dev/null
done
# Something to download for a while: incompressible, served at 300 KB/s.
head -c 2000000 /dev/urandom >"$work/v2/movie.bin"
www=$work/www
mkdir -p "$www/patches" "$work/nginx"
line=$("$wine" "$bin/epktool.exe" mkpatch "$work/v1" "$work/v2" "$www/patches" --from 1.0 --to 1.1 |
  tr -d '\r')
printf '[server]\r\nname=Demo realm\r\n' >"$www/serverinfo.ini"
printf '<html><body>News</body></html>\n' >"$www/news.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
url=http://127.0.0.1:$port
printf '[version]\nlatest_launch=1\nlatest_game=1.1\nurl=%s/patches/\nprefix=game\nsuffix=epk\n[patch]\n%s\n' \
  "$url" "$line" >"$www/patchinfo.ini"
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  default_type application/octet-stream;
  server { listen 127.0.0.1:$port; root $www; location /patches/ { limit_rate 300k; } }
}
CONF
PATH="$PATH:/usr/sbin" nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" \
  -e "$work/nginx/error.log" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 1 200); do
  python3 -c "import urllib.request; urllib.request.urlopen('$url/serverinfo.ini')" 2>/dev/null && break
  sleep 0.05
done

game=$work/game
cp -r "$work/v1" "$game"
mkdir -p "$game/launcher" "$shots"
cp "$bin/launcher.exe" "$bin/demo-game.exe" "$game/"
cp res/launcher_table.ini "$game/launcher/"
printf '[Launcher]\r\nPatchInfo=%s/patchinfo.ini\r\nServerInfo=%s/serverinfo.ini\r\nGameExe=demo-game.exe\r\nURL=%s/news.html\r\n' \
  "$url" "$url" "$url" >"$game/launcher/launcher.ini"
printf '[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n' >"$game/launcher/version.ini"

echo "== launcher.exe in its window under Wine"
export LAUNCHER_TRACE=$work/trace.log DEMO_GAME_SECONDS=2
wait_trace() {
  for _ in $(seq 1 $(($2 * 10))); do
    grep -q "$1" "$LAUNCHER_TRACE" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
(cd "$game" && exec "$wine" launcher.exe >"$work/launcher.log" 2>&1) &
launcher_pid=$!
grab() { python3 tests/integration/xwd_grab.py png "$1" $window; }
wait_trace 'UM_DOWNLOAD_RATE' 60 || { echo "demo: no download seen" >&2; exit 1; }
sleep 1
# The window is centred on the 1280 x 1024 screen's work area.
geometry=$(xdotool search --name '^Game Launcher$' getwindowgeometry | tr -s ' ,' '  ')
x=$(echo "$geometry" | awk '/Position/ {print $2}')
y=$(echo "$geometry" | awk '/Position/ {print $3}')
window="$x $y 1042 710"
grab "$shots/window-windows-updating.png"
echo "   screenshot of the update in progress: $shots/window-windows-updating.png"
wait_trace 'UM_UPDATE_DONE' 120 || { echo "demo: the update did not end" >&2; exit 1; }
wait_trace '^page' 10 || true
sleep 0.5
grab "$shots/window-windows-done.png"
echo "   screenshot of the finished update: $shots/window-windows-done.png"
grep '^page' "$LAUNCHER_TRACE" | sed 's/^/   trace: /'
sed 's/^/   launcher: /' "$work/launcher.log"
echo "== A click on the start button"
xdotool mousemove $((x + 822)) $((y + 552)) click 1
status=0
wait "$launcher_pid" || status=$?
launcher_pid=""
grep '^start' "$LAUNCHER_TRACE" | sed 's/^/   trace: /'
grep -q "^LocalGame=1.1" "$game/launcher/version.ini" && echo "   version.ini: LocalGame=1.1"
echo "   the launcher ended with $status"
[ "$status" -eq 0 ]
