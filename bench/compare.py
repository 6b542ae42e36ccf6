#!/usr/bin/env python3
"""Times ostrilan against the durable-rewrite floor, openssl, age, zlib and pigz on the
same page-cached files, also pinned to two CPUs, and prints medians and ratios. Run by
bench/compare.sh."""
import argparse
import hashlib
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

PASSWORD = b"bench-password\n"
SMALL = 29 * 1024 * 1024
LARGE = 4 * 1024 * 1024 * 1024
HEAD = 768000
FOLDER_FILES = 10000
FOLDER_FILE_SIZE = 1024
WINDOWS_FOLDER_FILES = 1000
LARGE_FOLDER_FILES = 200
LARGE_FOLDER_FILE_SIZE = 30485760
PINNED_CPUS = "0,1"
KEY_HEX = "00" * 32
IV_HEX = "00" * 16


def run(cmd, stdin=None, env=None, shell=False):
    start = time.perf_counter()
    done = subprocess.run(cmd, input=stdin, env=env, shell=shell, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {cmd}\n{done.stderr.decode(errors='replace')}")
    return elapsed


def digest(path, limit=None):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        left = limit
        while True:
            piece = f.read(1 << 20 if left is None else min(1 << 20, left))
            if not piece:
                break
            h.update(piece)
            if left is not None:
                left -= len(piece)
                if left == 0:
                    break
    return h.hexdigest()


def text_bytes(n, rng):
    words = [b"the", b"quick", b"brown", b"fox", b"jumps", b"over", b"lazy", b"dog", b"encrypt",
             b"file", b"chunk", b"head", b"\n", b"lorem", b"ipsum", b"dolor", b"sit", b"amet"]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words) + b" "
    return bytes(out[:n])


def frame_lines(n, rng):
    """A text head zlib compresses fast: the lines a player logs for a film's frames."""
    out = bytearray()
    frame = 0
    while len(out) < n:
        dts = frame * 3754
        out += b"frame %06d pts=%d dts=%d size=%d%s\n" % (frame, dts + 3754, dts, 200 + rng.randrange(65536),
                                                         b" key" if frame % 12 == 0 else b"")
        frame += 1
    return bytes(out[:n])


def write_random(path, n, rng):
    block = rng.randbytes(1 << 20)
    with open(path, "wb") as f:
        left = n
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)
        f.flush()
        os.fsync(f.fileno())


def warm(path):
    for root, _, names in os.walk(path) if os.path.isdir(path) else [(os.path.dirname(path), None, [os.path.basename(path)])]:
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                while f.read(1 << 24):
                    pass


def small_file_folders(root, names, count, seed):
    """A folder per name under root, each holding the same `count` small random files, page-cached;
    the folders by name, and the files' bytes to check what comes back."""
    rng = random.Random(seed)
    contents = [rng.randbytes(FOLDER_FILE_SIZE) for _ in range(count)]
    folders = {n: os.path.join(root, n) for n in names}
    for folder in folders.values():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for i, data in enumerate(contents):
            with open(os.path.join(folder, f"f{i:05d}.bin"), "wb") as f:
                f.write(data)
    subprocess.run(["sync"], check=True)
    for folder in folders.values():
        warm(folder)
    return folders, contents


def report(name, seconds):
    med = statistics.median(seconds)
    print(f"  {name:<42} median {med * 1000:9.1f} ms  (runs: {', '.join(f'{s * 1000:.1f}' for s in seconds)})",
          flush=True)
    return med


class Bench:
    def __init__(self, args):
        self.args = args
        self.ostrilan = os.path.join(args.bin_dir, "cli", "ostrilan")
        self.rewrite = os.path.join(args.bin_dir, "bench", "kernels", "durable_rewrite")
        self.zlib_head = os.path.join(args.bin_dir, "bench", "kernels", "zlib_head")
        self.baseline = args.baseline
        self.pigz = shutil.which("pigz")
        self.pin = ["taskset", "-c", PINNED_CPUS]
        self.data = args.data_dir
        self.table_env = dict(os.environ, OSTRILAN_AES="table")
        self.rows = []

    def seal(self, verb, path, env=None, tool=None, prefix=()):
        return run(list(prefix) + [tool or self.ostrilan, verb, "--password-stdin", path], stdin=PASSWORD, env=env)

    def zlib_call(self, path, prefix=()):
        """zlib's one compression call on the head, timed inside a fresh process."""
        return float(subprocess.run(list(prefix) + [self.zlib_head, path, "1"], check=True, capture_output=True).stdout)

    def zlib_warm(self, path, prefix=()):
        """The median of zlib's calls on the head in one process, all but the first warm."""
        return float(subprocess.run(list(prefix) + [self.zlib_head, path, str(max(9, self.args.runs))], check=True,
                                    capture_output=True).stdout)

    def sparse_head_file(self, name, head):
        """A file of the large case's length holding `head`, sparse past it: the head form reads
        and writes the head only."""
        folder = os.path.join(self.data, "heads")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".bin")
        with open(path, "wb") as f:
            f.write(head)
            f.truncate(LARGE)
        return path

    def head_rows(self, label, path, targets, prefix=()):
        """The head form of one file against zlib's warm call on the same head, run as `prefix` says."""
        with open(path, "rb") as f:
            head = f.read(HEAD)
        warm(path)
        # zlib is timed between the runs, so both see the machine as it is then.
        enc, dec, zlib = [], [], []
        for _ in range(self.args.runs):
            enc.append(self.seal("encrypt", path, prefix=prefix))
            dec.append(self.seal("decrypt", path, prefix=prefix))
            zlib.append(self.zlib_warm(path, prefix))
        with open(path, "rb") as f:
            if f.read(HEAD) != head:
                sys.exit(f"{label}: the head did not come back unchanged")
        enc_m = self.report(f"ostrilan encrypt (head form), {label}", enc)
        dec_m = self.report(f"ostrilan decrypt (head form), {label}", dec)
        zlib_m = self.report(f"zlib alone, warm, in memory, {label}", zlib)
        print(f"  ratio encrypt / zlib warm      {enc_m / zlib_m:5.2f}  (target <= {targets[0]:.2f})")
        print(f"  ratio decrypt / zlib warm      {dec_m / zlib_m:5.2f}  (target <= {targets[1]:.2f})")

    def large_folder_heads(self):
        rng = random.Random(200)
        return [text_bytes(HEAD, rng) for _ in range(8)]

    def fill_large_folder(self, folder, heads):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for i in range(LARGE_FOLDER_FILES):
            with open(os.path.join(folder, f"v{i:03d}.mkv"), "wb") as f:
                f.write(heads[i % len(heads)])
                f.truncate(LARGE_FOLDER_FILE_SIZE + i)

    def check_large_folder(self, folder, heads):
        for i in (0, LARGE_FOLDER_FILES - 1):
            with open(os.path.join(folder, f"v{i:03d}.mkv"), "rb") as f:
                if f.read(HEAD) != heads[i % len(heads)]:
                    sys.exit("large folder: a head did not come back unchanged")

    def head_copies(self, heads):
        """The folder's 200 heads as files of their own, page-cached, for pigz."""
        folder = os.path.join(self.data, "large-folder", "heads")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        paths = [os.path.join(folder, f"v{i:03d}.head") for i in range(LARGE_FOLDER_FILES)]
        for i, path in enumerate(paths):
            with open(path, "wb") as f:
                f.write(heads[i % len(heads)])
        warm(folder)
        return paths

    def pigz_heads(self, paths, prefix=()):
        return run(list(prefix) + [self.pigz, "-6", "-c"] + paths)

    def report(self, name, seconds):
        med = report(name, seconds)
        self.rows.append((name, med))
        return med

    def peak_kib(self, cmd, stdin=None):
        done = subprocess.run(["/usr/bin/time", "-v"] + cmd, input=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        match = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
        return int(match.group(1)) if match else -1

    def small_file(self):
        print(f"\n29 MiB file ({SMALL} bytes, random), {self.args.runs} runs each")
        folder = os.path.join(self.data, "small")
        os.makedirs(folder, exist_ok=True)
        origin = os.path.join(folder, "origin.bin")
        if not os.path.exists(origin) or os.path.getsize(origin) != SMALL:
            write_random(origin, SMALL, random.Random(29))
        names = ["ostrilan", "table", "floor", "cp", "openssl", "age"] + (["baseline"] if self.baseline else [])
        files = {n: os.path.join(folder, n + ".bin") for n in names}
        for path in files.values():
            shutil.copyfile(origin, path)
        subprocess.run(["sync"], check=True)
        key = os.path.join(folder, "age-key.txt")
        if os.path.exists(key):
            os.remove(key)
        subprocess.run(["age-keygen", "-o", key], check=True, stderr=subprocess.DEVNULL)
        recipient = re.search(r"public key: (\S+)", open(key).read()).group(1)
        for path in files.values():
            warm(path)

        t = {k: [] for k in ["enc", "dec", "tenc", "tdec", "floor", "cp", "ossl_enc", "ossl_dec", "age_enc", "age_dec",
                             "base_enc", "base_dec"]}
        def rewrite_by(tool, f):
            return f"{tool} && sync '{f}.tmp' && mv '{f}.tmp' '{f}'"
        for _ in range(self.args.runs):
            t["enc"].append(self.seal("encrypt", files["ostrilan"]))
            t["dec"].append(self.seal("decrypt", files["ostrilan"]))
            t["tenc"].append(self.seal("encrypt", files["table"], self.table_env))
            t["tdec"].append(self.seal("decrypt", files["table"], self.table_env))
            if self.baseline:
                t["base_enc"].append(self.seal("encrypt", files["baseline"], tool=self.baseline))
                t["base_dec"].append(self.seal("decrypt", files["baseline"], tool=self.baseline))
            t["floor"].append(run([self.rewrite, files["floor"]]))
            f = files["cp"]
            t["cp"].append(run(rewrite_by(f"cp '{f}' '{f}.tmp'", f), shell=True))
            f = files["openssl"]
            ossl = f"openssl enc -aes-256-cbc -K {KEY_HEX} -iv {IV_HEX}"
            t["ossl_enc"].append(run(rewrite_by(f"{ossl} -in '{f}' -out '{f}.tmp'", f), shell=True))
            t["ossl_dec"].append(run(rewrite_by(f"{ossl} -d -in '{f}' -out '{f}.tmp'", f), shell=True))
            f = files["age"]
            t["age_enc"].append(run(rewrite_by(f"age -r {recipient} -o '{f}.tmp' '{f}'", f), shell=True))
            t["age_dec"].append(run(rewrite_by(f"age -d -i '{key}' -o '{f}.tmp' '{f}'", f), shell=True))
        expected = digest(origin)
        for name, path in files.items():
            if digest(path) != expected:
                sys.exit(f"{name}: the file did not come back unchanged")

        enc = self.report("ostrilan encrypt", t["enc"])
        dec = self.report("ostrilan decrypt", t["dec"])
        self.report("ostrilan encrypt, OSTRILAN_AES=table", t["tenc"])
        self.report("ostrilan decrypt, OSTRILAN_AES=table", t["tdec"])
        floor = self.report("floor: read, write new, fsync, rename", t["floor"])
        self.report("cp f f.tmp && sync f.tmp && mv f.tmp f", t["cp"])
        ossl_enc = self.report("openssl enc -aes-256-cbc + sync + mv", t["ossl_enc"])
        ossl_dec = self.report("openssl enc -d + sync + mv", t["ossl_dec"])
        self.report("age -r + sync + mv", t["age_enc"])
        self.report("age -d + sync + mv", t["age_dec"])
        if self.baseline:
            self.report("baseline encrypt", t["base_enc"])
            self.report("baseline decrypt", t["base_dec"])
        print(f"  ratio encrypt / floor          {enc / floor:5.2f}  (target <= 1.10)")
        print(f"  ratio decrypt / floor          {dec / floor:5.2f}")
        print(f"  ratio encrypt / openssl enc    {enc / ossl_enc:5.2f}  (target <= 0.65)")
        print(f"  ratio decrypt / openssl dec    {dec / ossl_dec:5.2f}")
        print(f"  peak memory encrypt {self.peak_kib([self.ostrilan, 'encrypt', '--password-stdin', files['ostrilan']], PASSWORD)} KiB, "
              f"decrypt {self.peak_kib([self.ostrilan, 'decrypt', '--password-stdin', files['ostrilan']], PASSWORD)} KiB")

    def large_file(self):
        print(f"\n4 GiB file ({LARGE} bytes, text head, written out in full), {self.args.runs} runs each")
        folder = os.path.join(self.data, "large")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "large.bin")
        if not os.path.exists(path) or os.path.getsize(path) != LARGE:
            rng = random.Random(4)
            with open(path, "wb") as f:
                f.write(text_bytes(HEAD, rng))
                block = rng.randbytes(1 << 20)
                left = LARGE - HEAD
                while left > 0:
                    f.write(block[:min(left, len(block))])
                    left -= len(block)
                f.flush()
                os.fsync(f.fileno())
        head = digest(path, HEAD)
        head_path = os.path.join(folder, "head.txt")
        with open(path, "rb") as f, open(head_path, "wb") as out:
            out.write(f.read(HEAD))
        warm(path)
        enc, dec, zlib_process, zlib_first, zlib_warm_runs, pigz = [], [], [], [], [], []
        for _ in range(self.args.runs):
            enc.append(self.seal("encrypt", path))
            dec.append(self.seal("decrypt", path))
            # zlib's warm call between the runs too, so both see the machine as it is then.
            zlib_warm_runs.append(self.zlib_warm(path))
            start = time.perf_counter()
            # One call in a fresh process: what zlib costs the head job, which also runs once per process.
            first = subprocess.run([self.zlib_head, path, "1"], check=True, capture_output=True).stdout
            zlib_process.append(time.perf_counter() - start)
            zlib_first.append(float(first))
            if self.pigz:
                pigz.append(run(f"'{self.pigz}' -6 -c '{head_path}' > /dev/null", shell=True))
        if digest(path, HEAD) != head or os.path.getsize(path) != LARGE:
            sys.exit("large file: the head did not come back unchanged")
        enc_m = self.report("ostrilan encrypt (head form)", enc)
        dec_m = self.report("ostrilan decrypt (head form)", dec)
        zlib_m = self.report("zlib alone: a process that reads and compresses the head", zlib_process)
        first_m = self.report("zlib alone: its compression call in that process", zlib_first)
        zlib_warm = self.report("zlib alone, warm, in memory (median of the calls)", zlib_warm_runs)
        if pigz:
            pigz_m = self.report(f"pigz -6 -c on the head, a process ({os.cpu_count()} cores)", pigz)
        else:
            print("  pigz is missing: no pigz row (apt-get install pigz)")
        print(f"  ratio encrypt / zlib process   {enc_m / zlib_m:5.2f}")
        print(f"  ratio decrypt / zlib process   {dec_m / zlib_m:5.2f}")
        print(f"  ratio encrypt / zlib call      {enc_m / first_m:5.2f}  (target <= 0.75)")
        print(f"  ratio decrypt / zlib call      {dec_m / first_m:5.2f}  (target <= 0.60)")
        if pigz:
            print(f"  ratio encrypt / pigz process   {enc_m / pigz_m:5.2f}")
        print(f"  ratio encrypt / zlib warm      {enc_m / zlib_warm:5.2f}  (target <= 0.75)")
        print(f"  ratio decrypt / zlib warm      {dec_m / zlib_warm:5.2f}  (target <= 0.50)")
        print(f"  peak memory encrypt {self.peak_kib([self.ostrilan, 'encrypt', '--password-stdin', path], PASSWORD)} KiB, "
              f"decrypt {self.peak_kib([self.ostrilan, 'decrypt', '--password-stdin', path], PASSWORD)} KiB")
        frames = self.sparse_head_file("frames", frame_lines(HEAD, random.Random(24)))
        print("  second head: a film's frame lines, in a file of the same length, sparse past the head")
        self.head_rows("frame lines", frames, (0.75, 0.50))

    def many_files(self):
        # At least one run with each side first (see the order below).
        runs = max(1, self.args.runs // 2, 3 if self.baseline else 2)
        print(f"\n{FOLDER_FILES} files of {FOLDER_FILE_SIZE} bytes, {runs} runs each")
        names = ["ostrilan", "floor", "floor-synced"] + (["baseline"] if self.baseline else [])
        folders, contents = small_file_folders(os.path.join(self.data, "folder"), names, FOLDER_FILES, 10000)
        enc, dec, floor, synced, base_enc, base_dec = [], [], [], [], [], []
        def ours():
            enc.append(self.seal("encrypt", folders["ostrilan"]))
            dec.append(self.seal("decrypt", folders["ostrilan"]))

        def floors():
            floor.append(run([self.rewrite, folders["floor"]]))
            synced.append(run([self.rewrite, "--sync-folder", folders["floor-synced"]]))

        def baseline():
            if self.baseline:
                base_enc.append(self.seal("encrypt", folders["baseline"], tool=self.baseline))
                base_dec.append(self.seal("decrypt", folders["baseline"], tool=self.baseline))

        # Every pass makes and frees as many inodes as it has files, and on ext4 without a journal
        # the next pass to make inodes in those groups steps over every one freed in the last
        # minute: whoever runs first after the folders were made, or after another pass, pays
        # for it. The order turns each run, so each side goes first as often.
        orders = [(ours, floors, baseline), (floors, baseline, ours), (baseline, ours, floors)]
        turns = 3 if self.baseline else 2
        for i in range(runs):
            for step in orders[i % turns]:
                step()
        for i in (0, FOLDER_FILES // 2, FOLDER_FILES - 1):
            with open(os.path.join(folders["ostrilan"], f"f{i:05d}.bin"), "rb") as f:
                if f.read() != contents[i]:
                    sys.exit("folder: a file did not come back unchanged")
        enc_m = self.report("ostrilan encrypt folder", enc)
        dec_m = self.report("ostrilan decrypt folder", dec)
        floor_m = self.report("floor: read, write new, fsync, rename", floor)
        synced_m = self.report("the same + fsync of the folder", synced)
        fps = lambda s: FOLDER_FILES / s
        print(f"  files per second: encrypt {fps(enc_m):.0f}, decrypt {fps(dec_m):.0f}, floor {fps(floor_m):.0f}, "
              f"floor with folder fsync {fps(synced_m):.0f}")
        print(f"  share of the floor: encrypt {floor_m / enc_m:.0%}, decrypt {floor_m / dec_m:.0%}  (target >= 60 %)")
        print(f"  share of the floor with folder fsync: encrypt {synced_m / enc_m:.0%}, decrypt {synced_m / dec_m:.0%}")
        if self.baseline:
            base_enc_m = self.report("baseline encrypt folder", base_enc)
            base_dec_m = self.report("baseline decrypt folder", base_dec)
            print(f"  baseline share of the floor: encrypt {floor_m / base_enc_m:.0%}, decrypt {floor_m / base_dec_m:.0%}")
        print(f"  peak memory encrypt {self.peak_kib([self.ostrilan, 'encrypt', '--password-stdin', folders['ostrilan']], PASSWORD)} KiB")
        self.seal("decrypt", folders["ostrilan"])

    def large_folder(self):
        runs = max(1, self.args.runs // 2)
        print(f"\n{LARGE_FOLDER_FILES} files of {LARGE_FOLDER_FILE_SIZE}+ bytes (text heads, sparse past the head), "
              f"{runs} runs each")
        names = ["ostrilan"] + (["baseline"] if self.baseline else [])
        folders = {n: os.path.join(self.data, "large-folder", n) for n in names}
        heads = self.large_folder_heads()
        for folder in folders.values():
            self.fill_large_folder(folder, heads)
        subprocess.run(["sync"], check=True)
        head_paths = self.head_copies(heads) if self.pigz else []
        first = os.path.join(folders["ostrilan"], "v000.mkv")
        t = {k: [] for k in ["enc", "dec", "base_enc", "base_dec", "zlib", "pigz"]}
        for _ in range(runs):
            t["enc"].append(self.seal("encrypt", folders["ostrilan"]))
            t["dec"].append(self.seal("decrypt", folders["ostrilan"]))
            if self.baseline:
                t["base_enc"].append(self.seal("encrypt", folders["baseline"], tool=self.baseline))
                t["base_dec"].append(self.seal("decrypt", folders["baseline"], tool=self.baseline))
            t["zlib"].append(self.zlib_call(first))
            if self.pigz:
                t["pigz"].append(self.pigz_heads(head_paths))
        for folder in folders.values():
            self.check_large_folder(folder, heads)
        fps = lambda s: LARGE_FOLDER_FILES / s
        enc_m = self.report("ostrilan encrypt folder", t["enc"])
        dec_m = self.report("ostrilan decrypt folder", t["dec"])
        zlib_m = self.report("zlib alone: its compression call on one head", t["zlib"])
        line = f"  files per second: encrypt {fps(enc_m):.1f}, decrypt {fps(dec_m):.1f}, zlib's call alone {1 / zlib_m:.1f}"
        if self.baseline:
            base_enc = self.report("baseline encrypt folder", t["base_enc"])
            base_dec = self.report("baseline decrypt folder", t["base_dec"])
            print(line + f"; baseline encrypt {fps(base_enc):.1f}, decrypt {fps(base_dec):.1f}")
            print(f"  encrypt files/s / baseline     {base_enc / enc_m:5.2f}  (target >= 4.00)")
            print(f"  decrypt files/s / baseline     {base_dec / dec_m:5.2f}")
        else:
            print(line + "  (no --baseline: no comparison)")
        if self.pigz:
            self.pigz_line(t["pigz"], enc_m, dec_m)
        else:
            print("  pigz is missing: no pigz row (apt-get install pigz)")
        print(f"  peak memory encrypt {self.peak_kib([self.ostrilan, 'encrypt', '--password-stdin', folders['ostrilan']], PASSWORD)} KiB")
        self.seal("decrypt", folders["ostrilan"])

    def pigz_line(self, seconds, enc_m, dec_m):
        fps = lambda s: LARGE_FOLDER_FILES / s
        pigz_m = self.report(f"pigz -6 -c over the {LARGE_FOLDER_FILES} heads alone, page-cached", seconds)
        print(f"  files per second beside pigz: encrypt {fps(enc_m):.1f}, decrypt {fps(dec_m):.1f}, "
              f"pigz on the heads alone {fps(pigz_m):.1f}")
        print(f"  ratio encrypt time / pigz time {enc_m / pigz_m:5.2f}")

    def pinned(self):
        cpus = os.sched_getaffinity(0)
        wanted = {int(c) for c in PINNED_CPUS.split(",")}
        if not shutil.which("taskset") or not wanted <= cpus:
            print(f"\nPinned case left out: needs taskset and CPUs {PINNED_CPUS} in this process's set")
            return
        print(f"\nPinned to two CPUs (taskset -c {PINNED_CPUS}, as in a container or a CI job), "
              f"{self.args.runs} runs each (the folder {max(1, self.args.runs // 2)})")
        own = self.sparse_head_file("text-pinned", text_bytes(HEAD, random.Random(4)))
        frames = self.sparse_head_file("frames-pinned", frame_lines(HEAD, random.Random(24)))
        print("  heads: the 4 GiB case's own and a film's frame lines, each in a file of that length, sparse past it")
        self.head_rows("own head, pinned", own, (1.0, 1.0), self.pin)
        self.head_rows("frame lines, pinned", frames, (1.0, 1.0), self.pin)

        runs = max(1, self.args.runs // 2)
        folder = os.path.join(self.data, "large-folder", "pinned")
        heads = self.large_folder_heads()
        self.fill_large_folder(folder, heads)
        subprocess.run(["sync"], check=True)
        head_paths = self.head_copies(heads) if self.pigz else []
        first = os.path.join(folder, "v000.mkv")
        enc, dec, pigz = [], [], []
        for _ in range(runs):
            enc.append(self.seal("encrypt", folder, prefix=self.pin))
            dec.append(self.seal("decrypt", folder, prefix=self.pin))
            if self.pigz:
                pigz.append(self.pigz_heads(head_paths, self.pin))
        self.check_large_folder(folder, heads)
        fps = lambda s: LARGE_FOLDER_FILES / s
        enc_m = self.report(f"ostrilan encrypt folder of {LARGE_FOLDER_FILES} large files, pinned", enc)
        dec_m = self.report(f"ostrilan decrypt folder of {LARGE_FOLDER_FILES} large files, pinned", dec)
        zlib_m = self.report("zlib alone, warm, in memory, one head, pinned", [self.zlib_warm(first, self.pin)])
        print(f"  files per second: encrypt {fps(enc_m):.1f}, decrypt {fps(dec_m):.1f}, zlib's warm call alone {1 / zlib_m:.1f}")
        if self.pigz:
            self.pigz_line(pigz, enc_m, dec_m)


def wine_path(path):
    """The path as a Windows program under Wine names it: the Unix root is drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WindowsBench:
    """The Windows build under Wine: the tool beside the Windows floor program, each on a
    folder of its own, in the same runs. Run by bench/compare.sh, which sets Wine up."""

    def __init__(self, args):
        self.args = args
        self.tool = os.path.join(args.win_dir, "cli", "ostrilan-cli.exe")
        self.floor = os.path.join(args.win_dir, "bench", "durable_rewrite_win.exe")
        self.baseline = args.win_baseline
        self.env = dict(os.environ)

    def many_files(self):
        for program in (self.tool, self.floor):
            if not os.path.exists(program):
                sys.exit(f"{program} is missing: cmake --preset win32 && cmake --build --preset win32")
        runs = max(1, self.args.runs // 2)
        print(f"\nWindows build under Wine: {WINDOWS_FOLDER_FILES} files of {FOLDER_FILE_SIZE} bytes, {runs} runs each")
        names = ["ostrilan", "floor"] + (["baseline"] if self.baseline else [])
        folders, contents = small_file_folders(os.path.join(self.args.data_dir, "windows-folder"), names,
                                               WINDOWS_FOLDER_FILES, 1000)
        def seal(verb, tool=self.tool, folder=folders["ostrilan"]):
            return run(["wine", tool, verb, "--password-stdin", wine_path(folder)], stdin=PASSWORD, env=self.env)
        enc, dec, floor, base_enc, base_dec = [], [], [], [], []
        for _ in range(runs):
            enc.append(seal("encrypt"))
            floor.append(run(["wine", self.floor, wine_path(folders["floor"])], env=self.env))
            dec.append(seal("decrypt"))
            if self.baseline:
                base_enc.append(seal("encrypt", self.baseline, folders["baseline"]))
                base_dec.append(seal("decrypt", self.baseline, folders["baseline"]))
        for i in (0, WINDOWS_FOLDER_FILES // 2, WINDOWS_FOLDER_FILES - 1):
            for folder in folders.values():
                with open(os.path.join(folder, f"f{i:05d}.bin"), "rb") as f:
                    if f.read() != contents[i]:
                        sys.exit("windows folder: a file did not come back unchanged")
        enc_m = report("ostrilan-cli.exe encrypt folder", enc)
        dec_m = report("ostrilan-cli.exe decrypt folder", dec)
        floor_m = report("floor: read, write new, flush, MoveFileEx", floor)
        per_file = lambda s: s / WINDOWS_FOLDER_FILES * 1000
        print(f"  ms per file: encrypt {per_file(enc_m):.2f}, decrypt {per_file(dec_m):.2f}, floor {per_file(floor_m):.2f}"
              "  (each run's Wine start included)")
        print(f"  ratio encrypt / floor          {enc_m / floor_m:5.2f}  (target <= 2.50)")
        print(f"  ratio decrypt / floor          {dec_m / floor_m:5.2f}  (target <= 2.50)")
        if self.baseline:
            base_enc_m = report("baseline encrypt folder", base_enc)
            base_dec_m = report("baseline decrypt folder", base_dec)
            print(f"  baseline ms per file: encrypt {per_file(base_enc_m):.2f}, decrypt {per_file(base_dec_m):.2f}; "
                  f"ratios to the floor {base_enc_m / floor_m:.2f}, {base_dec_m / floor_m:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--only", choices=["small", "large", "folder", "large-folder", "pinned", "windows"],
                        action="append")
    parser.add_argument("--win-dir", default="build/win32", help="the win32 preset's build tree, for the Windows case")
    parser.add_argument("--win-baseline", help="another build's ostrilan-cli.exe, timed beside this one in the Windows case")
    parser.add_argument("--baseline", help="another build's ostrilan, timed beside this one on the folders")
    args = parser.parse_args()
    os.makedirs(args.data_dir, exist_ok=True)
    # Every program run here has a home of the bench's own, never the caller's.
    home = os.path.join(os.path.abspath(args.data_dir), "home")
    os.makedirs(home, exist_ok=True)
    os.environ.update(HOME=home, XDG_STATE_HOME=os.path.join(home, "state"), XDG_DATA_HOME=os.path.join(home, "data"))
    bench = Bench(args)
    cases = {"small": bench.small_file, "large": bench.large_file, "folder": bench.many_files,
             "large-folder": bench.large_folder, "pinned": bench.pinned, "windows": WindowsBench(args).many_files}
    for case in args.only or list(cases):
        cases[case]()


if __name__ == "__main__":
    main()
