#!/usr/bin/env bash
# Runs the soak at a chosen size against a native build.
#   bash tests/soak/soak.sh [--files N] [--rounds R] [--no-large] [--seed S] [--disk] [--build DIR]
# The default is the CI size (2000 files, 2 rounds) in a memory file system; --disk puts the
# tree in the system's temporary folder instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/native
export OSTRILAN_SOAK_FILES=2000 OSTRILAN_SOAK_ROUNDS=2 OSTRILAN_SOAK_LARGE=1 OSTRILAN_SEED=5
tmp=/dev/shm
while [ $# -gt 0 ]; do
  case "$1" in
    --files) OSTRILAN_SOAK_FILES=$2; shift 2 ;;
    --rounds) OSTRILAN_SOAK_ROUNDS=$2; shift 2 ;;
    --no-large) OSTRILAN_SOAK_LARGE=0; shift ;;
    --seed) OSTRILAN_SEED=$2; shift 2 ;;
    --disk) tmp=${TMPDIR:-/tmp}; shift ;;
    --build) build=$2; shift 2 ;;
    *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
cmake --build "$build" --target soak_tests ostrilan >/dev/null
TMPDIR=$tmp "$build/tests/soak/soak_tests"
