#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fuzzes the real program on standard input with AFL++.

usage: fuzz.py PROGRAM CASES FINDINGS SECONDS

PROGRAM is built with afl-clang-fast++. The inputs of the dialogue cases in
CASES seed it, each seed named after its case. Every input must end the
program (by End or by the end of the input), so a hang is a fault as much
as a crash: afl-fuzz stops with a failure at a seed that does either, and
any that the fuzzing finds fails too. make sanitize runs the cases.
"""
import glob, os, pathlib, re, shutil, subprocess, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_dialogues import parse


def main():
    program, cases, findings, seconds = sys.argv[1:5]
    shutil.rmtree(findings, ignore_errors=True)
    seeds = os.path.join(findings, "seeds")
    os.makedirs(seeds)
    # Each input but the empty one, once, named after the first case that
    # has it: a dict keeps the last name given, so the cases go backwards.
    # Some are longer than the input buffer, so that refilling it is fuzzed too.
    names = {case["in"]: re.sub(r"\W+", "-", case["name"]).strip("-") for case in reversed(parse(cases))}
    names.pop(b"", None)
    for data, name in names.items():
        pathlib.Path(seeds, name).write_bytes(data)
    # What afl-fuzz would otherwise ask of the machine's settings, which an
    # ordinary user cannot change, is waived here instead.
    env = dict(os.environ, AFL_SKIP_CPUFREQ="1", AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES="1",
               AFL_NO_UI="1", AFL_NO_AFFINITY="1", AFL_EXIT_ON_SEED_ISSUES="1")
    out = os.path.join(findings, "out")
    afl = subprocess.run(["afl-fuzz", "-i", seeds, "-o", out, "-V", seconds, "-t", "1000", "-m", "none",
                          "--", program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace")
    if afl.returncode != 0:  # its lines that name the seed that crashed or hung, or say why it stopped
        said = re.sub(r"\x1b[\[)][0-9;?]*[A-Za-z]|\x0f", "", afl.stdout)  # without its colours
        print(*re.findall(r".*(?:Test case|ABORT|ERROR).*", said), f"afl-fuzz: exit {afl.returncode}",
              "0 passed, 1 failed", sep="\n")
        return 1
    session = os.path.join(out, "default")
    stats = pathlib.Path(session, "fuzzer_stats").read_text().splitlines()
    stats = {key.strip(): value.strip() for key, _, value in (line.partition(":") for line in stats)}
    print(f"fuzzed {stats['run_time']} s: {stats['execs_done']} runs, "
          f"{stats['corpus_count']} paths, {stats['bitmap_cvg']} coverage")
    found = [name for kind in ("crashes", "hangs") for name in glob.glob(os.path.join(session, kind, "id:*"))]
    print(*found, f"{len(found)} crashes and hangs", f"{int(not found)} passed, {int(bool(found))} failed", sep="\n")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
