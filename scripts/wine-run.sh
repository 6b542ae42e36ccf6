#!/usr/bin/env bash
# Runs a Windows program under the build's Wine prefix (the CMake cross-compiling emulator).
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
# The user-folder links are repaired on every run: a prefix update may have put them back.
if ostrilan_wine_prefix_ready; then
  ostrilan_wine_own_folders || exit 1
else
  ostrilan_wine_prefix || exit 1
fi
exec wine "$@"
