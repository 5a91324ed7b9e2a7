# The self-update part of the demo, sourced by scripts/demo (POSIX sh).
#
#   . scripts/demo-selfupdate-part.sh
#   selfupdate_publish BIN_DIR INSTALL_DIR WWW_DIR WORK_DIR
#       Makes a throwaway signing key in WORK_DIR (owner-only, removed with
#       the demo's folder), signs the installed launcher INSTALL_DIR/launcher.x86_64
#       with it (a running launcher accepts only programs of its own signer),
#       and publishes a signed copy as WWW_DIR/launcher.x86_64. The demo then
#       sets NewLauncher=<server>/launcher.x86_64 in launcher.ini and a
#       latest_launch in the patch information file that differs from
#       LocalLauncher in version.ini.
#   selfupdate_wait_exits TRACE_FILE COUNT [TIMEOUT_S]
#       With LAUNCHER_TRACE=TRACE_FILE set for the launcher: waits until COUNT
#       processes have written their "exit" line (3 for a self-update: the old
#       launcher, the replacement, the restarted launcher) and prints the last
#       exit status. Returns 1 on time-out.

selfupdate_publish() {
  su_bin=$1 su_install=$2 su_www=$3 su_work=$4
  su_key="$su_work/demo-signing.key"
  rm -f "$su_key"
  echo "demo: making a throwaway signing key"
  "$su_bin/launcher-tool" keygen "$su_key" >/dev/null || return 1
  "$su_bin/launcher-tool" sign "$su_install/launcher.x86_64" "$su_key" 2>/dev/null || return 1
  mkdir -p "$su_www"
  cp "$su_bin/launcher.x86_64" "$su_www/launcher.x86_64" || return 1
  "$su_bin/launcher-tool" sign "$su_www/launcher.x86_64" "$su_key" 2>/dev/null || return 1
  "$su_bin/launcher-tool" verify "$su_www/launcher.x86_64" \
    --signer "$su_install/launcher.x86_64" >/dev/null || return 1
  echo "demo: published a new launcher signed by the installed launcher's signer"
}

selfupdate_wait_exits() {
  su_trace=$1 su_count=$2 su_timeout=${3:-120}
  su_waited=0
  while :; do
    su_exits=$(grep -c '^exit	' "$su_trace" 2>/dev/null || true)
    [ "${su_exits:-0}" -ge "$su_count" ] && break
    [ "$su_waited" -ge $((su_timeout * 10)) ] && return 1
    sleep 0.1
    su_waited=$((su_waited + 1))
  done
  grep '^exit	' "$su_trace" | tail -n 1 | cut -f 2
}
