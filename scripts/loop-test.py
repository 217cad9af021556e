#!/usr/bin/env python3
"""Runs an end-to-end test (or a class of them) again and again and counts how each test ended,
keeping the whole output of every run that did not pass:

    scripts/loop-test.py [--file tests/e2e/test_X.py] [--build DIR] [--keep DIR] NAME COUNT

NAME is a test method ("test_x", any test whose name holds it), "Class.test_x" or a class
("ExportFaults"), or several of them separated by commas. The program is DIR/app/brannoch (DIR defaults to build/asan of this
checkout), passed as ctest passes it; --extra adds a further program path (dbtool for the tests
that take one). The test database must be running (eval the lines of
scripts/services/postgres.sh start): without it the tests skip, and a skip is counted as such,
never as a pass. A run that takes longer than --timeout seconds is killed and counted as failed.
A file named "stop" in the --keep folder ends the loop after the run under way.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Where unittest -v starts the line of each test: "test_x (test_module.Class.test_x)"; its verdict
# follows (after the docstring's first line and whatever the test printed meanwhile).
STARTED = re.compile(r"^(test\w+) \([\w.]+\)", re.MULTILINE)
VERDICT = re.compile(r" \.\.\. (ok|FAIL|ERROR|skipped|expected failure)\b")
HEADER = re.compile(r"^(FAIL|ERROR): (test\w+) \(", re.MULTILINE)


def outcome_of(output):
    """{test name: "pass" | "fail" | "skip"} of one run's verbose unittest output."""
    outcomes = {}
    starts = list(STARTED.finditer(output))
    for i, start in enumerate(starts):
        end = starts[i + 1].start() if i + 1 < len(starts) else len(output)
        verdict = VERDICT.search(output, start.end(), end)
        # No verdict: the run ended inside the test.
        word = verdict.group(1) if verdict else "FAIL"
        outcomes[start.group(1)] = "pass" if word == "ok" else \
            "skip" if word == "skipped" else "fail"
    # A failed subtest leaves the test's own line as it was: the report below it decides.
    for _, name in HEADER.findall(output):
        outcomes[name] = "fail"
    return outcomes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("name")
    parser.add_argument("count", type=int)
    parser.add_argument("--file", default=os.path.join(ROOT, "tests/e2e/test_export_faults.py"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build/asan"))
    parser.add_argument("--extra", action="append", default=[])
    parser.add_argument("--keep")
    parser.add_argument("--timeout", type=float, default=1800)
    args = parser.parse_args()
    if not os.environ.get("BRANNOCH_TEST_DSN"):
        sys.exit("loop-test: the test database is not running (BRANNOCH_TEST_DSN is empty)")
    program = os.path.join(args.build, "app", "brannoch")
    if not os.access(program, os.X_OK):
        sys.exit(f"loop-test: no program {program}")
    keep = args.keep or f"/tmp/loop-test-{args.name.replace('.', '-')}-{os.getpid()}"
    os.makedirs(keep, exist_ok=True)
    # The checkout the test file belongs to, as ctest gives it.
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(args.file))))
    env = dict(os.environ, BRANNOCH_SOURCE_DIR=source, BRANNOCH_BINARY_DIR=args.build)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    command = ["/usr/bin/python3", os.path.join(ROOT, "scripts/peers.py"), "run", args.file,
               program, *args.extra, "-v",
               *[word for name in args.name.split(",")
                 for word in (["-k", name] if name.startswith("test") else [name])]]
    tally = collections.defaultdict(collections.Counter)
    failed_runs = []
    for run in range(1, args.count + 1):
        if os.path.exists(os.path.join(keep, "stop")):
            print(f"loop-test: {keep}/stop: no run after run {run - 1}", flush=True)
            args.count = run - 1
            break
        started = time.monotonic()
        try:
            result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, errors="replace", env=env, timeout=args.timeout,
                                    cwd=ROOT)
            output, code = result.stdout, result.returncode
        except subprocess.TimeoutExpired as error:
            output = (error.stdout or b"").decode(errors="replace") if isinstance(
                error.stdout, bytes) else (error.stdout or "")
            output += f"\nloop-test: killed after {args.timeout:g} s\n"
            code = None
        outcomes = outcome_of(output)
        for name, outcome in outcomes.items():
            tally[name][outcome] += 1
        bad = code != 0 or not outcomes or any(o == "fail" for o in outcomes.values())
        # One line a run, so that a loop ended early still has its counts.
        with open(os.path.join(keep, "runs.txt"), "a", encoding="utf-8") as f:
            f.write(f"run {run} exit {code}: " +
                    " ".join(f"{name}={outcome}" for name, outcome in sorted(outcomes.items())) +
                    "\n")
        if bad:
            path = os.path.join(keep, f"run-{run:03d}.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(f"$ {' '.join(command)}\nexit {code}\n\n{output}")
            failed_runs.append((run, path))
        skipped = sum(outcome == "skip" for outcome in outcomes.values())
        print(f"run {run}/{args.count}: {'FAILED' if bad else 'ok'}"
              + (f" ({skipped} skipped)" if skipped else "") + " "
              f"({time.monotonic() - started:.0f} s)" + (f", kept {path}" if bad else ""),
              flush=True)
    lines = [f"{'test':<90} runs passed failed skipped"]
    for name in sorted(tally):
        counts = tally[name]
        lines.append(f"{name:<90} {sum(counts.values()):>4} {counts['pass']:>6} "
                     f"{counts['fail']:>6} {counts['skip']:>7}")
    lines.append(f"runs: {args.count}, failed runs: {len(failed_runs)} "
                 f"({', '.join(str(run) for run, _ in failed_runs) or 'none'}); kept in {keep}")
    with open(os.path.join(keep, "summary.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return 1 if failed_runs else 0


if __name__ == "__main__":
    sys.exit(main())
