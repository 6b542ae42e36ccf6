#!/usr/bin/env python3
"""System calls per small file of a batch, by call: the tool runs under `strace -f -c` on a
folder of N and of 3N files of 1 KiB, and the difference over 2N is what one more file costs
(start-up and the batch's fixed costs cancel out). Windows: the tool under Wine, whose server
runs apart and is not counted; run in a shell that sourced scripts/wine-env.sh.

  python3 bench/syscalls_per_file.py --tool build/native/cli/ostrilan --data DIR [--files 100]
  python3 bench/syscalls_per_file.py --wine --tool build/win32/cli/ostrilan-cli.exe --data DIR
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

PASSWORD = b"bench-password\n"


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_folder(folder, files):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    rng = random.Random(files)
    for i in range(files):
        with open(os.path.join(folder, f"f{i:05d}.bin"), "wb") as f:
            f.write(rng.randbytes(1024))


def counted(args, verb, folder):
    """Calls by name of one run of the tool over folder."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as out:
        target = wine_path(folder) if args.wine else folder
        cmd = (["wine"] if args.wine else []) + [args.tool, verb, "--password-stdin", target]
        done = subprocess.run(["strace", "-f", "-c", "-o", out.name] + cmd, input=PASSWORD,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit(f"failed ({done.returncode}): {cmd}\n{done.stderr.decode(errors='replace')}")
        calls = {}
        for line in out.read().splitlines():
            parts = line.split()
            # % time, seconds, usecs/call, calls, [errors], syscall
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                calls[parts[-1]] = int(parts[3])
        return calls


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--data", required=True, help="a folder of the bench's own; its contents are replaced")
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("--wine", action="store_true")
    args = parser.parse_args()
    home = os.path.join(os.path.abspath(args.data), "home")
    os.makedirs(home, exist_ok=True)
    os.environ.update(HOME=home, XDG_STATE_HOME=os.path.join(home, "state"), XDG_DATA_HOME=os.path.join(home, "data"))
    sizes = (args.files, 3 * args.files)
    for verb in ("encrypt", "decrypt"):
        runs = []
        for n in sizes:
            folder = os.path.join(args.data, f"files-{n}")
            if verb == "encrypt":
                make_folder(folder, n)
            runs.append(counted(args, verb, folder))
        extra = sizes[1] - sizes[0]
        per_file = {name: (runs[1].get(name, 0) - runs[0].get(name, 0)) / extra for name in set(runs[0]) | set(runs[1])}
        shown = sorted(((v, k) for k, v in per_file.items() if abs(v) >= 0.05), reverse=True)
        print(f"{verb}: {sum(per_file.values()):.1f} calls per file")
        print("  " + ", ".join(f"{name} {value:.1f}" for value, name in shown))


if __name__ == "__main__":
    main()
