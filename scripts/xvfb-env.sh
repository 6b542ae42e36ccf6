# Sourced: a display for windows; a virtual one when there is no screen.
# Xvfb picks a free display number itself (-displayfd), so displays started at the same
# moment never clash. The display stops when the sourcing shell exits; a caller that sets
# an EXIT trap of its own calls ostrilan_xvfb_stop in it.

# Starts a virtual display (OSTRILAN_XVFB_SIZE, 1280x1024 unless set) and sets DISPLAY to it;
# fails when Xvfb does not come up.
ostrilan_xvfb_start() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${OSTRILAN_XVFB_SIZE:-1280x1024}x24" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  OSTRILAN_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.05
  done
  if [ ! -s "$number_file" ]; then
    rm -f "$number_file"
    ostrilan_xvfb_stop
    echo "xvfb-env.sh: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
  rm -f "$number_file"
}

# Stops the display this shell started, if any.
ostrilan_xvfb_stop() {
  if [ -n "${OSTRILAN_XVFB_PID:-}" ]; then
    kill "$OSTRILAN_XVFB_PID" 2>/dev/null || true
    OSTRILAN_XVFB_PID=
  fi
}

if [ -z "${DISPLAY:-}" ]; then
  ostrilan_xvfb_start || return 1
  trap ostrilan_xvfb_stop EXIT
  echo "no screen: windows go to the virtual display $DISPLAY"
fi
