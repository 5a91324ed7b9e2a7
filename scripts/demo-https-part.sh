# The HTTPS and signed-patch-information part of the demo, sourced by
# scripts/demo (POSIX sh).
#
#   . scripts/demo-https-part.sh
#   https_make_certificates DIR
#       Makes a throwaway certificate authority and a server certificate for
#       127.0.0.1 with the openssl command: DIR/ca.pem (the trust file the
#       demo passes to the launcher as LAUNCHER_CA_FILE), DIR/server.pem and
#       DIR/server.key (for nginx). Keys are owner-only and go with the
#       demo's folder.
#   signed_patchinfo_publish BIN_DIR INSTALL_DIR WWW_DIR WORK_DIR
#       Requires signed patch information: embeds a configuration block with
#       SignedPatchInfo=1, the signing key as the one trusted key, the
#       channel "demo" (and the patch and server information addresses of
#       INSTALL_DIR/launcher/launcher.ini) into the installed launcher and
#       into a published WWW_DIR/launcher.x86_64 when there is one, signs
#       them with WORK_DIR/demo-signing.key (made when missing), gives
#       WWW_DIR/patchinfo.ini a serial and an expiry a week on and signs it
#       into patchinfo.ini.sig, and signs WWW_DIR/serverinfo.ini for its
#       role. Call it after the last change to patchinfo.ini.

https_make_certificates() {
  hm_dir=$1
  mkdir -p "$hm_dir" && chmod 700 "$hm_dir"
  printf 'subjectAltName = IP:127.0.0.1, DNS:localhost\nbasicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n' \
    >"$hm_dir/server.ext"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -keyout "$hm_dir/ca.key" -out "$hm_dir/ca.pem" -subj "/CN=Launcher demo authority" \
    2>/dev/null || return 1
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -keyout "$hm_dir/server.key" -out "$hm_dir/server.csr" -subj "/CN=127.0.0.1" \
    2>/dev/null || return 1
  openssl x509 -req -in "$hm_dir/server.csr" -CA "$hm_dir/ca.pem" -CAkey "$hm_dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$hm_dir/server.ext" -out "$hm_dir/server.pem" \
    2>/dev/null || return 1
  echo "demo: made a throwaway certificate authority and a certificate for 127.0.0.1"
}

signed_patchinfo_publish() {
  sp_bin=$1 sp_install=$2 sp_www=$3 sp_work=$4
  sp_key="$sp_work/demo-signing.key"
  if [ ! -f "$sp_key" ]; then
    "$sp_bin/launcher-tool" keygen "$sp_key" >/dev/null || return 1
  fi
  # The key's public half, as signing a scratch file reports it.
  printf 'key\n' >"$sp_work/scratch"
  sp_public=$("$sp_bin/launcher-tool" sign-file "$sp_work/scratch" --key "$sp_key" \
    --role server-info | sed 's/.*signed by //') || return 1
  sp_ini="$sp_install/launcher/launcher.ini"
  {
    printf '[Launcher]\n'
    grep -E '^(PatchInfo|ServerInfo)=' "$sp_ini"
    printf 'SignedPatchInfo=1\nSignerKeys=%s\nChannel=demo\n' "$sp_public"
    # The demo's news page is served over plain HTTP on purpose.
    printf 'AllowPlainPage=1\n'
  } >"$sp_work/block.ini"
  for sp_program in "$sp_install/launcher.x86_64" "$sp_www/launcher.x86_64"; do
    [ -f "$sp_program" ] || continue
    # embed-config warns that the signature must be made again: it is, next.
    "$sp_bin/launcher-tool" embed-config "$sp_program" "$sp_work/block.ini" >/dev/null 2>&1 ||
      return 1
    "$sp_bin/launcher-tool" sign "$sp_program" "$sp_key" >/dev/null 2>&1 || return 1
  done
  sp_expires=$(date -u -d '+7 days' +%Y-%m-%dT%H:%M:%SZ)
  sed -i "s/^\[version\]\$/[version]\nserial=$(date -u +%Y%m%d%H%M)\nexpires=$sp_expires/" \
    "$sp_www/patchinfo.ini"
  "$sp_bin/launcher-tool" sign-file "$sp_www/patchinfo.ini" --key "$sp_key" --channel demo \
    >/dev/null || return 1
  "$sp_bin/launcher-tool" verify-file "$sp_www/patchinfo.ini" --channel demo \
    --signer "$sp_install/launcher.x86_64" >/dev/null || return 1
  "$sp_bin/launcher-tool" sign-file "$sp_www/serverinfo.ini" --key "$sp_key" --channel demo \
    --role server-info >/dev/null || return 1
  echo "demo: the launcher requires signed patch information (channel demo, expires" \
    "$sp_expires); patchinfo.ini.sig and serverinfo.ini.sig published"
}
