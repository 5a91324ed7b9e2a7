# Sourced by the test scripts: "stage NAME COMMAND..." runs COMMAND and,
# when LAUNCHER_STAGE_LOG names a file, appends a line "NAME<TAB>SECONDS<TAB>STATUS"
# to it, so .ci/run can print how long each stage took. Returns COMMAND's status.
stage() {
  stage_name=$1
  shift
  stage_t0=$(date +%s)
  stage_status=0
  "$@" || stage_status=$?
  if [ -n "${LAUNCHER_STAGE_LOG:-}" ]; then
    printf '%s\t%s\t%s\n' "$stage_name" $(($(date +%s) - stage_t0)) "$stage_status" \
      >>"$LAUNCHER_STAGE_LOG"
  fi
  return $stage_status
}
