#!/usr/bin/env bash
# Runs a Windows test program in a Wine virtual desktop of its own, where Wine draws the
# window frames itself (no window manager needed), and returns the program's result.
set -euo pipefail
exe=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
ostrilan_wine_prefix
# A desktop of a size of its own gets a display of that size to itself.
if [ -n "${OSTRILAN_DESKTOP_SIZE:-}" ]; then
  unset DISPLAY
  export OSTRILAN_XVFB_SIZE=$OSTRILAN_DESKTOP_SIZE
fi
source "$here/../../scripts/xvfb-env.sh"

result=$(mktemp)
trap 'rm -f "$result"; ostrilan_xvfb_stop' EXIT
# A prefix of another DPI serves this display alone: its Wine ends with it.
[ "$OSTRILAN_WINE_DPI" = 96 ] || trap 'rm -f "$result"; ostrilan_wine_stop; ostrilan_xvfb_stop' EXIT
OSTRILAN_GUI_RESULT=$(winepath -w "$result" 2>/dev/null)
export OSTRILAN_GUI_RESULT
wine explorer "/desktop=ostrilan-$(basename "$exe" .exe)-$$,${OSTRILAN_DESKTOP_SIZE:-1024x768}" "$exe" "$@"
code=$(tr -d '\r\n' <"$result")
if [ -z "$code" ]; then
  echo "$(basename "$exe") left no result" >&2
  exit 1
fi
exit "$code"
