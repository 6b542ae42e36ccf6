#!/usr/bin/env bash
# Runs test suites with HOME pointed at a decoy home, and checks that the decoy is byte for
# byte the same afterwards. The decoy's private folder holds a journal left by a killed head
# write and the file it is for, so a test that ran the tool with the caller's home would
# finish that journal and change the file.
#   bash scripts/decoy-home-check.sh [native] [win32]    (both unless named)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(native win32)
jobs=${OSTRILAN_JOBS:-8}
tool=$root/build/native/cli/ostrilan
decoy=$root/build/decoy/home
plain=$root/build/decoy/plain.bin
video=$decoy/Videos/film.bin
journals=$decoy/.local/state/ostrilan

fail() { echo "decoy check: $*" >&2; exit 1; }
# The tool as the caller would run it: no state home of its own, so the home's is used.
as_caller() { env -u XDG_STATE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$decoy" "$@"; }

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target ostrilan >/dev/null
rm -rf "$root/build/decoy"
mkdir -p "$decoy/Documents" "$decoy/Videos"
printf 'a letter the tests must never touch\n' >"$decoy/Documents/letter.txt"
# Large enough to be sealed by its head only, and compressible, as a head must be.
python3 - "$plain" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    for i in range(800000):
        out.write(b"frame %09d of a film nobody may touch\n" % i)
PY
[ "$(stat -c %s "$plain")" -ge 30485760 ] || fail "the film is too short for a head job"

# Kills the tool once its journal is written and the new head has started to land.
python3 - "$tool" "$plain" "$video" "$journals" "$decoy" <<'PY' || fail "no journal was left by a killed run"
import os, shutil, signal, subprocess, sys, time
tool, plain, video, journals, home = sys.argv[1:]
env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
env["HOME"] = home
with open(plain, "rb") as f:
    old_start = f.read(64)
for attempt in range(60):
    shutil.copyfile(plain, video)
    run = subprocess.Popen([tool, "encrypt", "--password-stdin", video], stdin=subprocess.PIPE,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    run.stdin.write(b"decoy-password\n")
    run.stdin.close()
    killed = False
    while run.poll() is None:
        names = os.listdir(journals) if os.path.isdir(journals) else []
        if any(n.endswith(".journal") for n in names):
            with open(video, "rb") as f:
                if f.read(64) != old_start:
                    run.send_signal(signal.SIGKILL)
                    killed = True
                    break
    run.wait()
    if killed and any(n.endswith(".journal") for n in os.listdir(journals)):
        print(f"decoy check: a journal is pending after a kill on try {attempt + 1}")
        sys.exit(0)
sys.exit(1)
PY

snapshot() {
  (cd "$decoy" && find . -printf '%p %y %m %U %s %T@ %C@\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
before=$(snapshot)

source scripts/skips.sh
status=0
for suite in "${suites[@]}"; do
  echo "== decoy check: the $suite suite with HOME=$decoy"
  cmake --preset "$suite" >/dev/null
  cmake --build --preset "$suite" -j "$jobs" >/dev/null
  if [ "$suite" = win32 ]; then
    (
      export HOME=$decoy
      unset XDG_STATE_HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
      source scripts/wine-env.sh
      source scripts/xvfb-env.sh
      trap 'ostrilan_wine_stop; ostrilan_xvfb_stop' EXIT
      ostrilan_wine_prefix
      ostrilan_ctest_checked win32 -j "$jobs"
    ) || status=1
  else
    as_caller bash -c 'source scripts/skips.sh && ostrilan_ctest_checked "$1" -j "$2"' _ "$suite" "$jobs" || status=1
  fi
done

after=$(snapshot)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") >&2 || true
  fail "the decoy home changed"
fi
echo "decoy check: the decoy home is byte for byte as it was ($(grep -c . <<<"$before") lines of listing and sums)"

# The decoy is one the tool would have changed: a run with it as the home finishes the journal.
pending() { ls "$journals"/*.journal 2>/dev/null; sha256sum <"$video"; }
pending_before=$(pending)
printf 'other\n' >"$root/build/decoy/other.txt"
printf 'decoy-password\n' | as_caller "$tool" encrypt --password-stdin "$root/build/decoy/other.txt" >/dev/null 2>&1 || true
[ "$(pending)" != "$pending_before" ] || fail "a run of the tool with the decoy as its home left its journal and film as they were: the check proves nothing"
echo "decoy check: a run of the tool with the decoy as its home does finish its journal, as it should"
[ "$status" -eq 0 ] || fail "a suite failed"
