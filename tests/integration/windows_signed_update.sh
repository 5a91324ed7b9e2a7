#!/bin/sh
# Signed patch information end to end on Windows: launcher-tool.exe under
# Wine writes the configuration block (SignedPatchInfo=1, SignerKeys,
# Channel) and signs the patch and server information files with an Ed25519
# key made by the openssl command; launcher.exe, signed with Authenticode
# (osslsigncode, a test certificate), updates from nginx on the Linux side.
# Then the refusals: another key, an expired file, and a block without
# SignerKeys each end in a box with every installation file unchanged.
#   windows_signed_update.sh BIN_DIR WINE
set -eu
. "$(dirname "$0")/wine_test.sh"
begin_wine_test "$1" "$2" launcher-winsigned
tool() { "$wine" "$bin/launcher-tool.exe" "$@"; }

for v in 1 2 3; do
  s=$work/src/v$v
  mkdir -p "$s/ui" "$work/v$v/data"
  printf 'skin of version %s\n' "$v" >"$s/ui/skin.txt"
  printf 'readme 1.%s\n' "$((v - 1))" >"$work/v$v/readme.txt"
  epktool pack "$s/ui" "$work/v$v/data/ui.epk" --method lzma >/dev/null
done
www=$work/www
mkdir -p "$www/patches" "$work/nginx"
line1=$(epktool mkpatch "$work/v1" "$work/v2" "$www/patches" --from 1.0 --to 1.1 --sha256 | tr -d '\r')
line2=$(epktool mkpatch "$work/v2" "$work/v3" "$www/patches" --from 1.1 --to 1.2 --sha256 | tr -d '\r')
printf '[server]\r\nname=Test realm\r\n' >"$www/serverinfo.ini"

start_plain_nginx "$work" "$www"
wait_for_url "$url/serverinfo.ini"

# Keys: two Ed25519 keys (the form keygen writes), one Authenticode signer.
for k in key other; do
  openssl genpkey -algorithm ed25519 -out "$work/$k.pem" 2>/dev/null || fail "openssl genpkey"
done
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Launcher Test Signer" \
  -keyout "$work/a.key" -out "$work/a.crt" >/dev/null 2>&1
printf 'x\n' >"$work/scratch"
public=$(tool sign-file "$work/scratch" --key "$work/key.pem" --role server-info | tr -d '\r' |
  sed 's/.*signed by //')
[ ${#public} -eq 64 ] || fail "sign-file under Wine printed no key: $public"

# publish KEY EXPIRES: the patch and server information files, signed.
publish() {
  printf '[version]\nlatest_launch=1\nlatest_game=1.2\nserial=7\nexpires=%s\nurl=%s/patches/\nprefix=game\nsuffix=epk\n[patch]\n%s\n%s\n' \
    "$2" "$url" "$line1" "$line2" >"$www/patchinfo.ini"
  tool sign-file "$www/patchinfo.ini" --key "$work/$1.pem" --channel win >/dev/null 2>&1 ||
    fail "sign-file of the patch information under Wine"
  tool sign-file "$www/serverinfo.ini" --key "$work/$1.pem" --channel win --role server-info \
    >/dev/null 2>&1 || fail "sign-file of the server information under Wine"
}
# install BLOCK: a fresh installation of 1.0 whose launcher carries BLOCK.
install() {
  rm -rf "$work/game"
  game=$work/game
  cp -r "$work/v1" "$game"
  mkdir -p "$game/launcher" "$work/run"
  cp "$bin/demo-game.exe" "$game/"
  cp "$(dirname "$0")/../../res/launcher_table.ini" "$game/launcher/"
  printf '[Launcher]\r\nPatchInfo=%s/patchinfo.ini\r\nServerInfo=%s/serverinfo.ini\r\n%b' \
    "$url" "$url" "$1" >"$work/block.ini"
  cp "$bin/launcher.exe" "$work/unsigned.exe"
  tool embed-config "$work/unsigned.exe" "$work/block.ini" >/dev/null 2>&1 || fail "embed-config"
  osslsigncode sign -certs "$work/a.crt" -key "$work/a.key" -h sha256 -in "$work/unsigned.exe" \
    -out "$game/launcher.exe" >/dev/null || fail "osslsigncode"
  printf '[Launcher]\r\nGameExe=demo-game.exe\r\n' >"$game/launcher/launcher.ini"
  printf '[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n' >"$game/launcher/version.ini"
}
run() {
  : >"$work/trace.log"
  status=0
  (cd "$game" && "$wine" launcher.exe </dev/null >"$work/out.log" 2>&1) || status=$?
}
tree() { (cd "$game" && find . -type f ! -name 'patchinfo.ini*' -exec md5sum {} + | sort); }

export LAUNCHER_UI=console DEMO_GAME_SECONDS=1 LAUNCHER_TRACE="$work/trace.log"
export XDG_RUNTIME_DIR="$work/run"
week=$(date -u -d '+7 days' +%Y-%m-%dT%H:%M:%SZ)
block="SignedPatchInfo=1\r\nSignerKeys=$public\r\nChannel=win\r\n"

install "$block"
publish key "$week"
run
[ "$status" -eq 0 ] || fail "the signed update ended with status $status"
grep -q "^LocalGame=1.2" "$game/launcher/version.ini" || fail "version.ini: $(cat "$game/launcher/version.ini")"
grep -q "^PatchInfoSerial=7" "$game/launcher/version.ini" || fail "the serial was not recorded"
[ "$(cat "$game/readme.txt")" = "readme 1.2" ] || fail "readme.txt not patched"
grep -q "name=Test realm" "$game/launcher/borough_config.ini" || fail "server information not saved"
grep -q "^box" "$work/trace.log" && fail "a box in the signed update"
echo "ok: signed patch and server information (channel, expiry, SHA-256) updated 1.0 -> 1.2"

# refuse NAME KEYWORD: the run ends cancelled with the box KEYWORD and the
# installation as it was.
refuse() {
  before=$(tree)
  run
  [ "$status" -eq 2 ] || fail "$1: status $status"
  grep -q "^box	Error	.*$2.*	retrycancel	cancel" "$work/trace.log" || fail "$1: no box ($2)"
  [ "$(tree)" = "$before" ] || fail "$1: the installation changed"
  echo "ok: $1 refused, nothing changed"
}
install "$block"
publish other "$week"
refuse "patch information signed by a key the block does not list" "not signed"
publish key "$(date -u -d '-2 days' +%Y-%m-%d)"
refuse "expired patch information" "expired on"
install "SignedPatchInfo=1\r\n"
publish key "$week"
refuse "a block without SignerKeys" "not signed"
