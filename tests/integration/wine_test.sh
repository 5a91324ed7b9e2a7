# Sourced by the Windows end-to-end scripts: what each of them begins with.
#   begin_wine_test BIN_DIR WINE PREFIX  sets bin and wine, and work: a new
#                               folder under TMPDIR named PREFIX-XXXXXX. At
#                               the end the servers named by nginx_pid and
#                               tls_pid are ended and work is removed (kept
#                               with LAUNCHER_KEEP_TEMP).
#   fail TEXT                   says TEXT, the trace and the output kept in
#                               work (trace.log, out.log), and ends with 1.
#   epktool ARGS                runs the Windows epktool under Wine.
# With plain_nginx.sh's start_plain_nginx and wait_for_url.
. "$(dirname "$0")/plain_nginx.sh"

begin_wine_test() {
  bin=$1
  wine=$2
  work=$(mktemp -d "${TMPDIR:-/tmp}/$3-XXXXXX")
  nginx_pid=""
  tls_pid=""
  trap end_wine_test EXIT INT TERM
}

end_wine_test() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ -n "$tls_pid" ] && kill "$tls_pid" 2>/dev/null && wait "$tls_pid" 2>/dev/null
  [ -n "${LAUNCHER_KEEP_TEMP:-}" ] || rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/trace.log" ] && sed 's/^/  trace: /' "$work/trace.log" >&2
  [ -f "$work/out.log" ] && sed 's/^/  out: /' "$work/out.log" >&2
  exit 1
}

epktool() { "$wine" "$bin/epktool.exe" "$@"; }
