# Shared by the Xvfb end-to-end scripts; sourced after they set `work` (a temp folder) and
# `pids` (what their cleanup kills).

# Until "$@" succeeds, for at most $1 tenths of a second.
poll() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# A display of its own: Xvfb picks a free number and tells it. Tried a few times, since a
# display that another run is just giving up can be handed out again.
start_display() {
  local xvfb wm
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  if ! poll 100 test -s "$work/display"; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; return 1; fi
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  if poll 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'; then
    pids+=("$xvfb" "$wm")
    return 0
  fi
  kill "$wm" "$xvfb" 2>/dev/null
  wait "$wm" "$xvfb" 2>/dev/null
  return 1
}

# Starts a display with openbox (three tries); prints it, or the logs when none came up.
open_display() {
  for _ in 1 2 3; do
    if start_display; then
      echo "display $DISPLAY"
      return 0
    fi
  done
  echo "FAIL: no display with openbox"
  cat "$work/xvfb.log" "$work/openbox.log" 2>/dev/null
  return 1
}
