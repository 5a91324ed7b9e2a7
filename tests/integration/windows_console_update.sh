#!/bin/sh
# End to end on Windows: the Windows launcher.exe, under Wine, updates a
# sample installation from a real nginx on the Linux side (two chained
# patches made by epktool.exe, the first spelling every name in upper case),
# records the version, saves the server information and starts the game
# stand-in in hidden mode; then it replaces
# itself with a new launcher of its own Authenticode signer, and refuses one
# of another signer (signed here with osslsigncode and test certificates);
# then a mini client starts the downloader stand-in and waits for its data;
# last, a fresh installation updates over https (a test authority made here,
# trusted through LAUNCHER_CA_FILE).
#   windows_console_update.sh BIN_DIR WINE
set -eu
. "$(dirname "$0")/wine_test.sh"
begin_wine_test "$1" "$2" launcher-wintest

for v in 1 2 3; do
  s=$work/src/v$v
  mkdir -p "$s/world/map" "$s/ui" "$work/v$v/data"
  printf 'map A, version %s\n' "$v" >"$s/world/map/a.txt"
  printf 'skin of version %s\n' "$v" >"$s/ui/skin.txt"
  printf 'readme 1.%s\n' "$((v - 1))" >"$work/v$v/readme.txt"
  epktool pack "$s/world" "$work/v$v/data/world.epk" --method lzo >/dev/null
  epktool pack "$s/ui" "$work/v$v/data/ui.epk" --method lzma >/dev/null
done
www=$work/www
mkdir -p "$www/patches" "$work/nginx"
# The first patch is made from the same trees spelt in upper case, as a
# tool on a system that ignores case may spell them: it must patch the
# installed names and keep their spelling.
for v in 1 2; do
  (cd "$work/v$v" && find . -type f) | while read -r f; do
    u=$(printf %s "$f" | tr a-z A-Z)
    mkdir -p "$(dirname "$work/up$v/$u")"
    cp "$work/v$v/$f" "$work/up$v/$u"
  done
done
line1=$(epktool mkpatch "$work/up1" "$work/up2" "$www/patches" --from 1.0 --to 1.1 | tr -d '\r')
line2=$(epktool mkpatch "$work/v2" "$work/v3" "$www/patches" --from 1.1 --to 1.2 | tr -d '\r')
printf '[server]\r\nname=Test realm\r\n' >"$www/serverinfo.ini"

start_plain_nginx "$work" "$www"
wait_for_url "$url/serverinfo.ini"
printf '[version]\nlatest_launch=1\nlatest_game=1.2\nurl=%s/patches/\nprefix=game\nsuffix=epk\n[patch]\n%s\n%s\n' \
  "$url" "$line1" "$line2" >"$www/patchinfo.ini"

game=$work/game
cp -r "$work/v1" "$game"
mkdir -p "$game/launcher" "$work/run"
cp "$bin/launcher.exe" "$bin/demo-game.exe" "$game/"
cp "$(dirname "$0")/../../res/launcher_table.ini" "$game/launcher/"
printf '[Launcher]\r\nPatchInfo=%s/patchinfo.ini\r\nServerInfo=%s/serverinfo.ini\r\nGameExe=demo-game.exe\r\n' \
  "$url" "$url" >"$game/launcher/launcher.ini"
printf '[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n' >"$game/launcher/version.ini"

export LAUNCHER_UI=console DEMO_GAME_SECONDS=1 LAUNCHER_TRACE="$work/trace.log"
export XDG_RUNTIME_DIR="$work/run"
status=0
(cd "$game" && "$wine" launcher.exe web test </dev/null >"$work/out.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the launcher ended with status $status: $(cat "$work/out.log")"
grep -q "^LocalGame=1.2" "$game/launcher/version.ini" || fail "version.ini: $(cat "$game/launcher/version.ini")"
[ "$(cat "$game/readme.txt")" = "readme 1.2" ] || fail "readme.txt not patched"
[ "$(cd "$game" && echo data/* readme*)" = "data/ui.epk data/world.epk readme.txt" ] ||
  fail "installed names lost their case: $(cd "$game" && echo data/* readme*)"
epktool extract "$game/data/ui.epk" "$work/check" >/dev/null
[ "$(cat "$work/check/skin.txt")" = "skin of version 3" ] || fail "ui.epk not patched"
epktool verify "$game/data/world.epk" >/dev/null || fail "world.epk damaged"
[ -s "$game/launcher/borough_config.ini" ] || fail "server information not saved"
grep -q "^post	UM_UPDATE_DONE" "$work/trace.log" || fail "no UM_UPDATE_DONE"
grep -q "^start	.*/demo-game.exe	" "$work/trace.log" || fail "the game was not started"
for _ in $(seq 1 200); do [ -s "$game/demo-game.log" ] && break; sleep 0.05; done
[ -s "$game/demo-game.log" ] || fail "the game stand-in did not run"
grep -q "^exit	0" "$work/trace.log" || fail "no exit 0 traced"
echo "ok: updated 1.0 -> 1.2 and started the game"


# Self-update with Authenticode: the installed launcher is signed by A; a
# new launcher signed by B (same subject name) is deleted and never started,
# one signed by A replaces the installed program and the update goes on.
for who in a b; do
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Launcher Test Signer" \
    -keyout "$work/$who.key" -out "$work/$who.crt" >/dev/null 2>&1
done
sign() {
  rm -f "$3"
  osslsigncode sign -certs "$work/$1.crt" -key "$work/$1.key" -h sha256 -in "$2" -out "$3" >/dev/null
}
sign a "$bin/launcher.exe" "$game/launcher.exe"
sed -i 's/^latest_launch=1$/latest_launch=2/' "$www/patchinfo.ini"
printf 'NewLauncher=%s/launcher.exe\r\n' "$url" >>"$game/launcher/launcher.ini"

sign b "$bin/launcher.exe" "$www/launcher.exe"
: >"$work/trace.log"
(cd "$game" && "$wine" launcher.exe </dev/null >"$work/out.log" 2>&1) || true
grep -q "Requesting: $url/launcher.exe" "$work/trace.log" || fail "the new launcher was not fetched"
[ ! -e "$game/launcher/launcher.exe" ] || fail "a launcher of another signer was kept"
grep -q "^start	.*launcher/launcher.exe" "$work/trace.log" && fail "a launcher of another signer was started"
grep -q "^LocalLauncher=1" "$game/launcher/version.ini" || fail "the launcher version changed"
echo "ok: a new launcher of another signer is deleted and never started"

sign a "$bin/launcher.exe" "$www/launcher.exe"
: >"$work/trace.log"
(cd "$game" && "$wine" launcher.exe </dev/null >"$work/out.log" 2>&1) || fail "the old launcher did not hand over"
# The old launcher, the replacement and the restarted launcher each end.
for _ in $(seq 1 1200); do
  [ "$(grep -c '^exit	' "$work/trace.log")" -ge 3 ] && break
  sleep 0.1
done
[ "$(grep -c '^exit	' "$work/trace.log")" -ge 3 ] || fail "the self-update did not end"
grep -q "^LocalLauncher=2" "$game/launcher/version.ini" || fail "the new launcher version was not recorded"
cmp -s "$www/launcher.exe" "$game/launcher.exe" || fail "the installed launcher was not replaced"
echo "ok: a new launcher of the same signer replaced the installed one"

# A mini client: the launcher starts the downloader stand-in, which holds
# its mutex and its dialog window (class #32770, title in code page 936);
# the launcher waits for its first data, and its commands reach the window.
cp "$bin/demo-downloader.exe" "$game/"
printf '[version]\r\nLocalLauncher=2\r\nLocalGame=1.2\r\nIsMini=1\r\n' >"$game/launcher/version.ini"
printf 'NewDownloader=%s/demo-downloader.exe\r\n' "$url" >>"$game/launcher/launcher.ini"
: >"$work/trace.log"
(cd "$game" && DEMO_DOWNLOADER_DELAY_MS=1500 "$wine" launcher.exe </dev/null >"$work/out.log" 2>&1) ||
  fail "the mini client's update failed: $(cat "$work/out.log")"
grep -q "^start	.*/demo-downloader.exe" "$work/trace.log" || fail "the downloader was not started"
grep -q "^post	UM_DOWNLOADER_DONE" "$work/trace.log" || fail "no UM_DOWNLOADER_DONE"
[ -s "$game/data/map/s10.epk" ] || fail "the downloader delivered nothing"
for _ in $(seq 1 100); do
  grep -q "^CMD_DOWNLOADER 2" "$game/demo-downloader.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "^CMD_DOWNLOADER 1" "$game/demo-downloader.log" || fail "the downloader got no command 1"
grep -q "^CMD_DOWNLOADER 2" "$game/demo-downloader.log" || fail "the downloader got no command 2"
echo "ok: the mini client started the downloader, waited for its data and sent its commands"

# The whole update over https: the same files from an nginx that speaks TLS
# only, the patch information by name and the server information by
# address, the authority's certificate as the extra trust file.
tls=$work/tls
mkdir -p "$tls/nginx"
ec="-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
# Wine's certificate check refuses an ECDSA signature whose r or s is
# shorter than 32 bytes (about one in 128): such a certificate is signed
# again, or the update would be refused at random.
full_signature() {
  python3 - "$1" <<'PY'
import base64, sys
der = base64.b64decode("".join(l for l in open(sys.argv[1]) if not l.startswith("-----")))
def element(at):
    length, at = der[at + 1], at + 2
    if length & 0x80:
        digits, length = length & 0x7F, int.from_bytes(der[at:at + (length & 0x7F)], "big")
        at += digits
    return at, at + length
start, _ = element(0)
_, at = element(start)
_, at = element(at)
bits, _ = element(at)
at, _ = element(bits + 1)
for _ in range(2):
    value_start, at = element(at)
    value = der[value_start:at]
    if len(value[1:] if value[:1] == b"\0" else value) != 32:
        sys.exit(1)
PY
}
for _ in $(seq 1 20); do
  # shellcheck disable=SC2086
  openssl req -x509 $ec -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 2 \
    -subj "/CN=Launcher Windows Test CA" >/dev/null 2>&1
  ! full_signature "$tls/ca.pem" || break
done
# shellcheck disable=SC2086
openssl req -new $ec -keyout "$tls/server.key" -out "$tls/server.csr" -subj "/CN=localhost" \
  >/dev/null 2>&1
printf 'subjectAltName = DNS:localhost, IP:127.0.0.1\nextendedKeyUsage = serverAuth\n' >"$tls/ext"
for _ in $(seq 1 20); do
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
    -out "$tls/server.pem" -days 2 -extfile "$tls/ext" >/dev/null 2>&1 || fail "no test certificate"
  ! full_signature "$tls/server.pem" || break
done
tport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sed -e "s#listen 127.0.0.1:$port;#listen 127.0.0.1:$tport ssl; ssl_certificate $tls/server.pem; ssl_certificate_key $tls/server.key;#" \
  -e "s#$work/nginx/#$tls/nginx/#g" "$work/nginx/nginx.conf" >"$tls/nginx/nginx.conf"
PATH="$PATH:/usr/sbin" nginx -p "$tls/nginx/" -c "$tls/nginx/nginx.conf" \
  -e "$tls/nginx/error.log" -g 'daemon off;' &
tls_pid=$!
turl=https://localhost:$tport
for _ in $(seq 1 200); do
  python3 -c "import ssl, urllib.request; urllib.request.urlopen('$turl/serverinfo.ini', \
    context=ssl.create_default_context(cafile='$tls/ca.pem'))" 2>/dev/null && break
  sleep 0.05
done
sed -e "s#^url=.*#url=$turl/patches/#" -e 's/^latest_launch=.*/latest_launch=1/' \
  "$www/patchinfo.ini" >"$www/patchinfo-tls.ini"
game=$work/game-tls
cp -r "$work/v1" "$game"
mkdir -p "$game/launcher"
cp "$bin/launcher.exe" "$bin/demo-game.exe" "$game/"
cp "$(dirname "$0")/../../res/launcher_table.ini" "$game/launcher/"
printf '[Launcher]\r\nPatchInfo=%s/patchinfo-tls.ini\r\nServerInfo=https://127.0.0.1:%s/serverinfo.ini\r\nGameExe=demo-game.exe\r\n' \
  "$turl" "$tport" >"$game/launcher/launcher.ini"
printf '[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n' >"$game/launcher/version.ini"
: >"$work/trace.log"
status=0
(cd "$game" && LAUNCHER_CA_FILE="Z:$tls/ca.pem" "$wine" launcher.exe web test </dev/null \
  >"$work/out.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the update over https ended with status $status: $(cat "$work/out.log")"
grep -q "^LocalGame=1.2" "$game/launcher/version.ini" || fail "https: version.ini: $(cat "$game/launcher/version.ini")"
[ "$(cat "$game/readme.txt")" = "readme 1.2" ] || fail "https: readme.txt not patched"
[ -s "$game/launcher/borough_config.ini" ] || fail "https: server information not saved"
[ "$(grep -c "GET /patches/" "$tls/nginx/access.log")" -eq 2 ] || fail "https: the patches did not come over TLS"
echo "ok: updated 1.0 -> 1.2 over https"
