# The window part of scripts/demo (sourced): the launcher on a virtual
# display of its own, screenshots of the update in progress and of its end
# (page shown, start enabled), then the window is closed.
#   demo_window BIN WORK SHOTDIR

# Waits up to $2 seconds for a trace line starting with $1 (a grep pattern).
demo_wait_trace() {
  for _ in $(seq 1 $(($2 * 10))); do
    grep -q "$1" "$LAUNCHER_TRACE" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

demo_window() {
  bin=$1 work=$2 shots=$3
  mkdir -p "$shots"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do grep -q '^[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
  unset WAYLAND_DISPLAY
  # The window is centred on the 1280 x 1024 screen.
  window="119 157 1042 710"
  ./launcher.x86_64 >"$work/launcher.log" 2>&1 &
  launcher_pid=$!
  demo_wait_trace 'UM_DOWNLOAD_RATE' 60 || { echo "demo: no download seen" >&2; return 1; }
  sleep 1
  # shellcheck disable=SC2086
  "$bin/screen-grab" "$shots/window-updating.png" $window
  echo "   screenshot of the update in progress: $shots/window-updating.png"
  demo_wait_trace 'UM_UPDATE_DONE' 300 || { echo "demo: the update did not end" >&2; return 1; }
  demo_wait_trace '^page' 90
  sleep 1
  # shellcheck disable=SC2086
  "$bin/screen-grab" "$shots/window-done.png" $window
  echo "   screenshot of the finished update: $shots/window-done.png"
  grep '^page' "$LAUNCHER_TRACE" | sed 's/^/   trace: /'
  kill "$launcher_pid" 2>/dev/null
  wait "$launcher_pid" 2>/dev/null
  launcher_pid=""
  echo "   the window was closed (on a real display the start button starts the game)"
}
