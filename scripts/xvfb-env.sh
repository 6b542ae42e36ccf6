# Sourced: a display for windows; a virtual one when there is no screen.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      OSTRILAN_XVFB_PID=$!
      export DISPLAY=":$n"
      for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      trap 'kill $OSTRILAN_XVFB_PID 2>/dev/null || true' EXIT
      echo "no screen: windows go to the virtual display $DISPLAY"
      break
    fi
  done
fi
