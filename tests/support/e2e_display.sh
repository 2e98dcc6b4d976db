# Shared by the Xvfb end-to-end scripts. The display helpers need `work` (a temp folder) and
# `pids` (what the cleanup kills): set them before sourcing, or call begin_work.

# Exits 77 (skipped) unless every tool named is installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
  done
}

# A fresh `work` folder and an empty `pids`; on exit the processes are ended and the folder goes.
begin_work() {
  work="$(mktemp -d)"
  pids=()
  trap end_work EXIT
}
end_work() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}

# The standalone local back end (`$backend`) on a free port: it takes one itself and says
# which. Started in this shell, not in a command substitution, so that cleanup knows its
# process. start_backend <log name> <data folder> [arguments...]; sets backend_base.
backend_base=""
start_backend() {
  local name="$1" data="$2"; shift 2
  "$backend" --port 0 --data "$data" "$@" >"$work/$name.log" 2>&1 &
  pids+=("$!")
  poll 100 grep -q "listening on" "$work/$name.log" || { echo "FAIL: back end $name did not start"; cat "$work/$name.log"; exit 1; }
  backend_base="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/$name.log" | head -n1)"
}

# Until "$@" succeeds, for at most $1 tenths of a second.
poll() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Until "$@" succeeds, for at most $1 seconds of wall time (a loaded machine runs fewer tries).
wait_for() {
  local end=$(( $(date +%s) + $1 )); shift
  until "$@"; do
    [ "$(date +%s)" -ge "$end" ] && return 1
    sleep 0.1
  done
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
