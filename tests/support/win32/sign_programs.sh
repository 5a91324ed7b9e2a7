#!/bin/sh
# Signs copies of a Windows program with Authenticode for the Windows
# signature tests (runs on the Linux side, before them): two test
# certificates made now with the same subject name, so that only a
# comparison by certificate tells them apart.
#   sign_programs.sh OUTDIR PROGRAM.exe
# OUTDIR gets reference.exe and same.exe (signer A), other.exe (signer B),
# unsigned.exe, and changed.exe (signed by A, then one byte of code changed).
set -eu
out=$1
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
rm -rf "$out"
mkdir -p "$out"
cd "$out"
for who in a b; do
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Launcher Test Signer" \
    -keyout "$who.key" -out "$who.crt" >/dev/null 2>&1
done
sign() {
  osslsigncode sign -certs "$1.crt" -key "$1.key" -h sha256 -n "launcher test" \
    -in "$program" -out "$2" >/dev/null
}
cp "$program" unsigned.exe
sign a reference.exe
sign a same.exe
sign b other.exe
sign a changed.exe
# One byte inside the code (the first section starts at 0x400 in these
# programs), well away from the headers and the signature.
python3 - changed.exe <<'PY'
import sys
path = sys.argv[1]
with open(path, "r+b") as f:
    f.seek(0x1000)
    b = f.read(1)
    f.seek(0x1000)
    f.write(bytes([b[0] ^ 0xFF]))
PY
