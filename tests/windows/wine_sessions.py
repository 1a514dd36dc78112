#!/usr/bin/env python3
"""The Windows build under wine, session by session against the Linux build.

    python3 tests/windows/wine_sessions.py LINUX_BUILD WINDOWS_BUILD [RANDOM_COUNT]

Each session runs the same program with the same files and answers twice,
once built for Linux, once for Windows under wine, and the two must agree:
the same status, and the same bytes on each output once every CR LF of the
Windows one is folded to LF; the Windows output must also have a CR before
every line feed, as a console program's text-mode output does. The sessions:
the example, numbered and named; a refused matrix; the whole-run cases of
the fuzzers' corpus (a memory shortage among them); every generated family
at a few sizes, in LF and in CR LF; RANDOM_COUNT random matrices (300 by
default) with random answers; the verifier and the importer on some of the
same folders. Then a table of cases that only Windows has: a path with
accents, a folder with a space, a file held open by another program, a
names file saved with a BOM or in the ANSI code page, CR LF everywhere, an
output that cannot be written.

First the GoogleTest suites that need no child process run there as they
are, once whole, then the search, the reader of the matrix and its check
again on each SIMD path.

Wine runs in a prefix of its own under WINDOWS_BUILD, with WINEDEBUG=-all,
no standard input and a timeout on each run. Prints one line per group and
every disagreement; exits 1 when there is one.
"""

import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import time

LINUX, WINDOWS = (os.path.abspath(p) for p in sys.argv[1:3])
RANDOM_COUNT = int(sys.argv[3]) if len(sys.argv) > 3 else 300
TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRATCH = os.path.join(WINDOWS, "wine-sessions")
WINE = shutil.which("wine") or shutil.which("wine64")
JOBS = max(1, min(4, int(os.environ.get("CHEMINS_JOBS", "4"))))
ENV = dict(os.environ, WINEPREFIX=os.path.join(WINDOWS, "wineprefix"), WINEDEBUG="-all",
           WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
ENV.pop("DISPLAY", None)
ENV.pop("CHEMINS_THREADS", None)
ENV.pop("CHEMINS_SIMD", None)
failures = []
retried = []


def run(command, folder, answers=b"", timeout=120, settings=None):
    """(status, out, err) of one run, its standard input the answers."""
    try:
        done = subprocess.run(command, cwd=folder, input=answers, capture_output=True,
                              env=dict(ENV, **(settings or {})), timeout=timeout)
        return done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired:
        return "timeout", b"", b""


def linux(program, *arguments):
    return [os.path.join(LINUX, program), *arguments]


# Tests of the GoogleTest suites left out under wine, each with its reason.
EXCLUDED_TESTS = {}
# The search once more on each SIMD path, with 1 and 4 threads.
SEARCH_TESTS = "SearchLayers.*:Kernels/*:NamedReport.*:Families.*"
# The printer's tests: a writer thread writes its blocks only when the
# process may use two cores or more.
PRINTER_TESTS = "Output.*"
# The reader of the matrix and its check once more on each SIMD path: the
# reader's tests name their own thread counts, so one thread is enough for
# them; the check shares its work among CHEMINS_THREADS, so it runs with 4
# too. Three tests run in the whole run alone, on the best path: their
# thousands of reads, many in parts over up to 64 threads from a temporary
# file, take a minute and more under wine, in starting threads and making
# files more than in reading; every path reads and checks in the others.
READER_TESTS = "ReadMatrix.*:CountOnes.*:CheckMatrix.*:WideCells.*"
CHECK_TESTS = "CheckMatrix.*:WideCells.*"
READER_LEFT_OUT = ["ReadMatrix.ColumnsSplitBetweenPartsJoinAsTheOneThreadRead",
                   "ReadMatrix.FastReaderMatchesTheLiteralRulesOnRandomBytes",
                   "CheckMatrix.TiledCheckMatchesThePlainOneWithFaultsAnywhere"]


def skipped_tests(lines):
    """Each test the run skipped, with the reason it gave."""
    reason = []
    for line in lines:
        if line.endswith(": Skipped"):
            reason = []
        elif line.startswith("[  SKIPPED ]") and "(" in line:
            yield line[len("[  SKIPPED ] "):] + (": " + " ".join(reason) if reason else "")
            reason = []
        elif line.startswith("["):
            reason = []
        else:
            reason.append(line.strip())


def google_suites():
    """The GoogleTest suites built for Windows: once whole, then the search's
    and the check's tests on every SIMD path and thread count, the reader's on
    every SIMD path, and the printer's on each thread count. Each skipped or
    left-out test is named."""
    for pattern, reason in EXCLUDED_TESTS.items():
        print(f"left out of the suites under wine: {pattern} ({reason})", flush=True)
    runs = [("whole", {}, "*", [])]
    for path in ("portable", "sse2", "avx2", "avx512"):
        for threads in ("1", "4"):
            settings = {"CHEMINS_SIMD": path, "CHEMINS_THREADS": threads}
            runs.append((f"search, SIMD path {path}, {threads} threads", settings, SEARCH_TESTS, []))
            runs.append((f"{'reader and check' if threads == '1' else 'check'}, SIMD path {path}, "
                         f"{threads} threads", settings, READER_TESTS if threads == "1" else CHECK_TESTS,
                         READER_LEFT_OUT))
    for threads in ("1", "4"):
        runs.append((f"printer, {threads} threads", {"CHEMINS_THREADS": threads}, PRINTER_TESTS, []))
    for name, settings, tests, left_out in runs:
        negative = list(EXCLUDED_TESTS) + left_out
        excluded = ("-" + ":".join(negative)) if negative else ""
        suite = run(windows("chemins_windows_tests", f"--gtest_filter={tests}{excluded}"), SCRATCH,
                    timeout=600, settings=settings)
        lines = suite[1].decode(errors="replace").splitlines()
        summary = [line for line in lines if line.startswith("[==========]")]
        print(f"GoogleTest suites under wine ({name}): status {suite[0]}, "
              f"{summary[-1] if summary else 'no summary'}", flush=True)
        if name == "whole":
            for test in skipped_tests(lines):
                print("  skipped under wine: " + test, flush=True)
        if suite[0] != 0:
            failures.append(f"the Windows suites failed ({name}):\n" + suite[1].decode(errors="replace")[-3000:])


def windows(program, *arguments):
    return [WINE, os.path.join(WINDOWS, program + ".exe"), *arguments]


def folded(output):
    """The Windows output with its CR LF folded, or None when a line feed has
    no CR before it."""
    if output.replace(b"\r\n", b"").count(b"\n") != 0:
        return None
    return output.replace(b"\r\n", b"\n")


def compare(name, linux_run, windows_run):
    status, out, err = windows_run
    if status == "timeout":
        failures.append(f"{name}: the Windows run did not end")
        return
    for what, theirs, ours in (("standard output", linux_run[1], out), ("errors", linux_run[2], err)):
        if folded(ours) is None:
            failures.append(f"{name}: {what} has a line feed without CR: {ours[:200]!r}")
        elif folded(ours) != theirs:
            failures.append(f"{name}: {what} differs\n  linux:   {theirs[:300]!r}\n  windows: {ours[:300]!r}")
    if linux_run[0] != status:
        failures.append(f"{name}: status {status} on Windows, {linux_run[0]} on Linux")


def run_windows(program, arguments, folder, answers, settings):
    """A Windows run; once more when it ended with status 1 and not a byte
    on either output, which none of the programs does but wine was seen to
    do once in a few thousand runs on a loaded machine. Each retry is told."""
    ran = run(windows(program, *arguments), folder, answers, settings=settings)
    if ran == (1, b"", b""):
        retried.append(folder)
        ran = run(windows(program, *arguments), folder, answers, settings=settings)
    return ran


def session(name, folder, answers, program="chemins", arguments=(), settings=None):
    """The same run of both builds in `folder`, compared; `settings` are the
    Windows run's environment (a SIMD path, a thread count)."""
    compare(name, run(linux(program, *arguments), folder, answers),
            run_windows(program, arguments, folder, answers, settings))


def folder_with(name, matrix, names=None):
    folder = os.path.join(SCRATCH, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "matrice.txt"), "wb") as f:
        f.write(matrix)
    if names is not None:
        with open(os.path.join(folder, "texte.txt"), "wb") as f:
            f.write(names)
    return folder


def in_parallel(sessions):
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        for done in [pool.submit(session, *s) for s in sessions]:
            done.result()


def group(title, sessions):
    before = len(failures)
    started = time.monotonic()
    in_parallel(sessions)
    print(f"{title}: {len(sessions)} sessions, {len(failures) - before} disagreements, "
          f"{time.monotonic() - started:.0f} s", flush=True)


def example_sessions():
    example = os.path.join(SCRATCH, "exemple")
    shutil.copytree(os.path.join(TOP, "examples"), example)
    refused = folder_with("refusee", b"0 1 0\n1 0 2\n0 2 0\n")
    loop = folder_with("boucle", b"0 1\n1 1\n")
    return [("example named", example, b"8\n1\n7\n"), ("example numbered", example, b"8\n0\n"),
            ("example, a wrong width", example, b"8\n1\n3\n"), ("refused matrix", refused, b"3\n0\n"),
            ("refused diagonal", loop, b"2\n0\n"), ("no answers", example, b""),
            ("verifier on the example", example, b"", "chemins-verifier", ()),
            ("verifier on a refused matrix", refused, b"", "chemins-verifier", ())]


def corpus_sessions():
    """The fuzzers' whole runs: the console's length, the matrix's in two
    bytes, then the console, the matrix and the names."""
    corpus = os.path.join(TOP, "tests", "fuzz", "corpus", "whole_run")
    sessions = []
    for case in sorted(os.listdir(corpus)):
        data = open(os.path.join(corpus, case), "rb").read()
        console, matrix = data[0], data[1] | data[2] << 8
        answers = data[3:3 + console]
        folder = folder_with("corpus-" + case, data[3 + console:3 + console + matrix],
                             data[3 + console + matrix:])
        sessions.append((f"corpus {case}", folder, answers))
    return sessions


def family_sessions():
    families = ["path", "grid", "sparse", "dense", "layered", "lollipop", "path-clique", "band"]
    generate = os.path.join(LINUX, "bench", "chemins-generate")
    sessions = []
    for family in families:
        for size in (12, 17, 60):
            for crlf in ([], ["crlf"]):
                folder = os.path.join(SCRATCH, f"famille-{family}-{size}{'-crlf' if crlf else ''}")
                os.makedirs(folder)
                named = subprocess.run([generate, family, str(size), folder, *crlf], capture_output=True,
                                       check=True, timeout=60).stdout
                sessions.append((f"{family} {size} {'CR LF' if crlf else 'LF'} named", folder, named))
                sessions.append((f"{family} {size} numbered", folder, f"{size}\n0\n".encode()))
    return sessions


def random_matrix(rng, size):
    cells = [[0] * size for _ in range(size)]
    density = rng.choice([0.05, 0.2, 0.5, 0.9])
    for row in range(size):
        for column in range(row + 1, size):
            if rng.random() < density:
                cells[row][column] = cells[column][row] = rng.choice([1, 1, 1, -1])
    if rng.random() < 0.05:
        cells[rng.randrange(size)][rng.randrange(size)] = rng.choice([2, 1])
    separator = rng.choice([" ", "\t", "  "])
    newline = rng.choice(["\n", "\r\n"])
    return newline.join(separator.join(str(c) for c in row) for row in cells).encode() + newline.encode()


def random_sessions(count):
    rng = random.Random(30)
    sessions = []
    for k in range(count):
        size = rng.randint(1, 40)
        width = rng.randint(1, 12)
        names = b"".join((f"P{p}"[:width].ljust(width) + rng.choice(["\n", "\r\n"])).encode()
                         for p in range(size))
        folder = folder_with(f"hasard-{k}", random_matrix(rng, size), names)
        asked = size if rng.random() < 0.95 else rng.randint(1, 45)
        answers = (f"{asked}\n1\n{width}\n" if rng.random() < 0.6 else f"{asked}\n0\n").encode()
        sessions.append((f"random {k} (size {size})", folder, answers))
        if k % 10 == 0:
            sessions.append((f"verifier, random {k}", folder, b"", "chemins-verifier", ()))
    return sessions


def importer_sessions():
    sessions = []
    for k, (name, text) in enumerate([("routes", open(os.path.join(TOP, "examples", "routes.csv"), "rb").read()),
                                      ("crlf", b"a;b\r\nb;c\r\nc;d\r\n"),
                                      ("bom", b"\xef\xbb\xbfParis,Tours\nTours,Nantes\n"),
                                      ("loops", b"a b\na a\nb a\n"), ("empty", b"")]):
        for build in ("linux", "windows"):
            folder = os.path.join(SCRATCH, f"import-{k}-{build}")
            os.makedirs(folder)
            with open(os.path.join(folder, "r.csv"), "wb") as f:
                f.write(text)
        sessions.append((name, text))
    return sessions


def compare_imports():
    """The importer on the same inputs: the same messages and the same files."""
    before = len(failures)
    for k, (name, _) in enumerate(importer_sessions()):
        ran = {}
        for build, command in (("linux", linux), ("windows", windows)):
            folder = os.path.join(SCRATCH, f"import-{k}-{build}")
            ran[build] = run(command("chemins-importer", "r.csv", "sortie"), folder)
        compare(f"importer {name}", ran["linux"], ran["windows"])
        for written in ("matrice.txt", "texte.txt"):
            files = [os.path.join(SCRATCH, f"import-{k}-{b}", "sortie", written) for b in ("linux", "windows")]
            contents = [open(f, "rb").read() if os.path.exists(f) else None for f in files]
            if contents[0] != contents[1]:
                failures.append(f"importer {name}: {written} differs")
    print(f"importer: 5 inputs, {len(failures) - before} disagreements", flush=True)


def expect(name, ran, status, out_has=b"", err_has=b""):
    """A Windows-only case, with what it must give."""
    if ran[0] != status or out_has not in folded(ran[1]) or err_has not in folded(ran[2]):
        failures.append(f"windows case {name}: status {ran[0]} (wanted {status})\n  out: {ran[1][:300]!r}\n"
                        f"  err: {ran[2][:300]!r}")


def held_open_case():
    """A file held open by another program cannot be replaced: the importer
    says so, and every file is as it was."""
    folder = os.path.join(SCRATCH, "tenu ouvert")
    os.makedirs(os.path.join(folder, "réseau"))
    shutil.copy(os.path.join(TOP, "examples", "routes.csv"), folder)
    for name, text in (("matrice.txt", b"ancienne matrice\n"), ("texte.txt", b"anciens noms\n")):
        with open(os.path.join(folder, "réseau", name), "wb") as f:
            f.write(text)
    holder = subprocess.Popen([WINE, os.path.join(WINDOWS, "chemins-hold-open.exe"), "réseau/texte.txt"],
                              cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=ENV)
    try:
        held = holder.stdout.readline()
        ran = run(windows("chemins-importer", "--force", "routes.csv", "réseau"), folder)
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    if held.strip() != b"ouvert":
        failures.append("windows case held open: the helper could not hold the file")
    expect("a file held open", ran, 1, err_has="rien n'a été changé".encode())
    left = sorted(os.listdir(os.path.join(folder, "réseau")))
    kept = [open(os.path.join(folder, "réseau", n), "rb").read() for n in ("matrice.txt", "texte.txt")]
    if left != ["matrice.txt", "texte.txt"] or kept != [b"ancienne matrice\n", b"anciens noms\n"]:
        failures.append(f"windows case held open: the folder holds {left}, {kept}")
    return ran


def windows_cases():
    before = len(failures)
    example = os.path.join(TOP, "examples")
    accented = os.path.join(SCRATCH, "données", "réseau été")
    shutil.copytree(example, accented)
    named = run(linux("chemins"), example, b"8\n1\n7\n")
    compare("accented folder", named, run(windows("chemins"), accented, b"8\n1\n7\n"))
    compare("verifier, accented path", run(linux("chemins-verifier", "données/réseau été"), SCRATCH),
            run(windows("chemins-verifier", "données/réseau été"), SCRATCH))
    sides = [os.path.join(SCRATCH, "espace-" + build) for build in ("linux", "windows")]
    for side in sides:
        os.makedirs(os.path.join(side, "mes réseaux"))
        shutil.copy(os.path.join(example, "routes.csv"), os.path.join(side, "mes réseaux", "les routes.csv"))
    imported = ("chemins-importer", "mes réseaux/les routes.csv", "mes réseaux/carte 1")
    compare("importer into a folder with a space", run(linux(*imported), sides[0]),
            run(windows(*imported), sides[1]))
    compare("the imported folder with a space",
            run(linux("chemins"), os.path.join(sides[0], "mes réseaux", "carte 1"), b"8\n1\n7\n"),
            run(windows("chemins"), os.path.join(sides[1], "mes réseaux", "carte 1"), b"8\n1\n7\n"))
    held_open_case()
    names = open(os.path.join(example, "texte.txt"), "rb").read()
    matrix = open(os.path.join(example, "matrice.txt"), "rb").read()
    bom = folder_with("bom", matrix, b"\xef\xbb\xbf" + names)
    session("names file with a BOM", bom, b"8\n1\n7\n")
    session("verifier, names file with a BOM", bom, b"", "chemins-verifier", ())
    ansi = folder_with("ansi", matrix, names.replace(b"Orleans", b"Orl\xe9ans"))
    session("names file in the ANSI code page", ansi, b"8\n1\n7\n")
    crlf = folder_with("crlf", matrix.replace(b"\n", b"\r\n"), names.replace(b"\n", b"\r\n"))
    compare("CR LF everywhere", run(linux("chemins"), crlf, b"8\n1\n8\n"),
            run(windows("chemins"), crlf, b"8\r\n1\r\n8\r\n"))
    with open("/dev/full", "wb") as full:
        lost = subprocess.run(windows("chemins"), cwd=example, input=b"8\n1\n7\n", stdout=full,
                              capture_output=False, stderr=subprocess.PIPE, env=ENV, timeout=120)
    expect("an output that cannot be written", (lost.returncode, b"", lost.stderr), 1,
           err_has=b"Ecriture impossible sur la sortie standard")
    with open(os.path.join(SCRATCH, "carte.dot"), "wb") as f:
        f.write(b"graph { a -- b }\n")
    ran = run(windows("chemins-importer", "carte.dot"), SCRATCH)
    expect("a Graphviz file, without Graphviz", ran, 2, err_has=b"construit sans Graphviz")
    print(f"windows cases: 12, {len(failures) - before} disagreements", flush=True)


def main():
    if WINE is None:
        print("wine not found: install wine and wine64")
        return 1
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    started = time.monotonic()
    # The server is started here, kept for the whole script and fed nothing:
    # one started by a run would hold that run's output pipes open, and the
    # run would seem never to end.
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["wineserver", "-p"], env=ENV, check=False, **quiet)
    boot = subprocess.run([WINE, "wineboot", "-i"], env=ENV, timeout=600, **quiet)
    warm = run(windows("chemins", "--version"), SCRATCH, timeout=600)
    print(f"wine {subprocess.run([WINE, '--version'], capture_output=True, env=ENV).stdout.decode().strip()}, "
          f"prefix ready in {time.monotonic() - started:.0f} s (wineboot status {boot.returncode}, "
          f"first run status {warm[0]})", flush=True)
    try:
        google_suites()
        group("example and refused matrices", example_sessions())
        group("whole-run cases of the fuzzers' corpus", corpus_sessions())
        families = family_sessions()
        group("generated families", families)
        randoms = random_sessions(RANDOM_COUNT)
        group("random matrices", randoms)
        # The Linux run has the path this processor picks: every path and
        # thread count must print the same.
        for path in ("portable", "sse2", "avx2", "avx512"):
            for threads in ("1", "4"):
                chosen = {"CHEMINS_SIMD": path, "CHEMINS_THREADS": threads}
                group(f"random matrices and families, SIMD path {path}, {threads} threads",
                      [(*s[:3], "chemins", (), chosen) for s in randoms + families if len(s) == 3])
        compare_imports()
        windows_cases()
    finally:
        subprocess.run(["wineserver", "-k"], env=ENV, check=False)
    for failure in failures:
        print(failure)
    for folder in retried:
        print(f"retried once: a silent Windows run in {folder}")
    print(f"{len(failures)} disagreements in {time.monotonic() - started:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
