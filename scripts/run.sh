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
cmake --build --preset win32 -j "$(nproc)"

source scripts/wine-env.sh
ostrilan_wine_prefix

had_screen=1
if [ -z "${DISPLAY:-}" ]; then
  had_screen=0
  echo "no screen (DISPLAY is empty): starting on a virtual display"
  source scripts/xvfb-env.sh
fi
# Without a screen nobody can look at the window, so a screenshot is taken in any case.
take_screenshot=$(( screenshot_only || !had_screen ))

exe="build/win32/app/Ostrilan.exe"
wine "$exe" &
app_pid=$!

if [ "$take_screenshot" = 1 ]; then
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^大文件加密$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "the main window did not appear" >&2
    kill "$app_pid" 2>/dev/null || true
    exit 1
  fi
  sleep 1  # let it finish painting
  mkdir -p build/screenshots
  shot="build/screenshots/run-main-window.png"
  import -window root "$shot"
  echo "screenshot: $shot"
  if [ "$screenshot_only" = 1 ]; then
    xdotool windowclose "$window" 2>/dev/null || kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    exit 0
  fi
fi

wait "$app_pid"
