#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine.
#   bash scripts/run.sh                   run until the program ends
#   bash scripts/run.sh --screenshot-only exit after the first screenshot (no screen needed)
set -euo pipefail
cd "$(dirname "$0")/.."

screenshot_only=0
for arg in "$@"; do
  case "$arg" in
    --screenshot-only) screenshot_only=1 ;;
    *) echo "usage: bash scripts/run.sh [--screenshot-only]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
cmake --preset win32 >/dev/null
# Only the program itself: the tests take most of the build and are not started here.
cmake --build --preset win32 -j "${OSTRILAN_JOBS:-$(nproc)}" --target Ostrilan

source scripts/wine-env.sh
ostrilan_wine_prefix
virtual_display=0
if [ -z "${DISPLAY:-}" ]; then
  echo "no screen (DISPLAY is empty): starting on a virtual display"
  source scripts/xvfb-env.sh
  virtual_display=1
fi
# Wine goes first, so none of its processes sees its display vanish.
trap 'ostrilan_wine_stop; ostrilan_xvfb_stop 2>/dev/null || true' EXIT

exe="build/win32/app/Ostrilan.exe"
if [ "$virtual_display" = 0 ]; then
  wine "$exe" &
  app_pid=$!
  [ "$screenshot_only" = 1 ] || { wait "$app_pid"; exit 0; }
else
  # A Wine desktop of its own draws the window frames, as there is no window manager.
  wine explorer /desktop=Ostrilan,1024x768 "$exe" &
  app_pid=$!
fi

window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^大文件加密$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "the main window did not appear" >&2
  exit 1
fi
sleep 1  # let it finish painting
mkdir -p build/screenshots
shot="build/screenshots/run-main-window.png"
import -window root "$shot"
echo "screenshot: $shot"

if [ "$screenshot_only" = 1 ]; then
  # The program (and the desktop that holds it) are this script's own processes.
  for child in $(pgrep -P "$app_pid" || true); do kill "$child" 2>/dev/null || true; done
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  exit 0
fi
echo "the program runs on the virtual display $DISPLAY until it ends"
wait "$app_pid"
