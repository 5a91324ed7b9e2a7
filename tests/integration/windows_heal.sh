#!/bin/sh
# --verify and --repair on Windows: launcher.exe under Wine checks a sample
# installation (a loose file and an archive gone, an archive cut short)
# against a manifest published by epktool.exe on a real nginx on the Linux
# side, names each fault, and repairs it; the player's own files stay.
#   windows_heal.sh BIN_DIR WINE
set -eu
bin=$1
wine=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/launcher-wintest-XXXXXX")
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ -n "${LAUNCHER_KEEP_TEMP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/trace.log" ] && sed 's/^/  trace: /' "$work/trace.log" >&2
  exit 1
}
epktool() { "$wine" "$bin/epktool.exe" "$@"; }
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
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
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
  server { listen 127.0.0.1:$port; root $www; }
}
CONF
PATH="$PATH:/usr/sbin" nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" \
  -e "$work/nginx/error.log" -g 'daemon off;' &
nginx_pid=$!
url=http://127.0.0.1:$port
printf '[version]\nlatest_launch=1\nlatest_game=1.0\nurl=%s/patches/\nmanifest=m/manifest-1.0.ini\n[patch]\n' "$url" >"$www/patchinfo.ini"
for _ in $(seq 1 200); do
  python3 -c "import urllib.request; urllib.request.urlopen('$url/patchinfo.ini')" 2>/dev/null && break
  sleep 0.05
done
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
