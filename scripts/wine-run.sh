#!/usr/bin/env bash
# Runs a Windows program under the build's Wine prefix (the CMake cross-compiling emulator).
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
[ -f "$WINEPREFIX/.ostrilan-ready" ] && [ -f "$FONTCONFIG_FILE" ] || ostrilan_wine_prefix
exec wine "$@"
