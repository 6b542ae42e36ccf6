#!/usr/bin/env bash
# Runs a Windows test program on a virtual X display of its own: it moves the pointer,
# which must not be shared with window tests that run beside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
unset DISPLAY
source "$here/../../scripts/xvfb-env.sh" >/dev/null
"$here/../../scripts/wine-run.sh" "$@"
