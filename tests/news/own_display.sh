#!/usr/bin/env bash
# Runs a Windows test program on a virtual X display of its own, so the pointer it moves,
# the focus its windows take and the screen it reads back are not shared with window
# tests that run beside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
unset DISPLAY
source "$here/../../scripts/xvfb-env.sh" >/dev/null
source "$here/../../scripts/wine-env.sh"
# A prefix of another DPI serves this display alone: its Wine ends with it.
[ "$OSTRILAN_WINE_DPI" = 96 ] || trap 'ostrilan_wine_stop; ostrilan_xvfb_stop' EXIT
"$here/../../scripts/wine-run.sh" "$@"
