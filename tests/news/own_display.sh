#!/usr/bin/env bash
# Runs a Windows test program on a virtual X display of its own, so the pointer it moves,
# the focus its windows take and the screen it reads back are not shared with window
# tests that run beside it. Xvfb picks the display number itself, so tests started at the
# same moment never pick the same one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  sleep 0.05
done
if [ ! -s "$number_file" ]; then
  echo "own_display.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
"$here/../../scripts/wine-run.sh" "$@"
