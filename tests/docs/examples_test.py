#!/usr/bin/env python3
"""The examples of the manual pages, run as a user would type them.

Each example block of a page (docs/man/*.scd) whose lines start with "$ " is a command and the
lines under it are what it prints; a line "..." stands for any lines. The blocks chosen here are
run in a folder made as the page says (an empty one, a copy of the sample Data.ini, the month of
evenings), with the programs of the build, and what they print is compared with the page.

    examples_test.py SOURCE_DIR BUILD_DIR ini|sim|report
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

source_dir, build_dir, case = sys.argv[1:4]
source_dir, build_dir = os.path.abspath(source_dir), os.path.abspath(build_dir)
programs = ("dialmeter-ini", "dialmeter-report", "dialmeter-sim")
failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures += 1
        if detail:
            print(detail)


def blocks(page):
    """The page's example blocks, each a list of lines, with the paragraph before it."""
    with open(os.path.join(source_dir, "docs", "man", page), encoding="utf-8") as f:
        lines = f.read().split("\n")
    found, paragraph, last, i = [], [], [], 0
    while i < len(lines):
        if lines[i] == "```":
            end = lines.index("```", i + 1)
            found.append((" ".join(paragraph or last), lines[i + 1:end]))
            paragraph, last, i = [], [], end + 1
            continue
        if lines[i]:
            paragraph.append(lines[i])
        elif paragraph:
            paragraph, last = [], paragraph
        i += 1
    return found


def block_after(page, words):
    """The block whose paragraph ends with WORDS."""
    for paragraph, block in blocks(page):
        if paragraph.endswith(words):
            return block
    raise SystemExit(f"examples_test: no block after '{words}' in {page}")


def run(line, folder):
    """A "$ " line run in FOLDER: its variables set, the program the build's; what it prints,
    standard error and output as a terminal shows them."""
    words = shlex.split(line)
    env = dict(os.environ)
    while "=" in words[0]:
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    if words[0] not in programs or any(w in ("|", ">", "<", "&&", ";") for w in words):
        raise SystemExit(f"examples_test: not a command of ours to run: {line}")
    done = subprocess.run([os.path.join(build_dir, words[0])] + words[1:], cwd=folder, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.stdout.decode("utf-8", "replace").splitlines()


def matches(expected, actual):
    """EXPECTED, its "..." lines standing for any lines (none included), is ACTUAL."""
    pattern = "".join(".*?" if e.strip() == "..." else re.escape(e + "\n") for e in expected)
    return re.fullmatch(pattern, "".join(a + "\n" for a in actual), re.S) is not None


def run_block(what, block, folder):
    """Each "$ " line of BLOCK run in FOLDER and compared with the lines under it."""
    commands = [i for i, line in enumerate(block) if line.startswith("$ ")]
    for n, start in enumerate(commands):
        end = commands[n + 1] if n + 1 < len(commands) else len(block)
        line = block[start][2:].split("  #")[0].strip()
        actual = run(line, folder)
        expected = block[start + 1:end]
        check(f"{what}: {line}", matches(expected, actual),
              "     the page says:\n" + "\n".join("       " + e for e in expected) +
              "\n     it prints:\n" + "\n".join("       " + a for a in actual))


def sample_folder(parent, name):
    folder = os.path.join(parent, name)
    os.mkdir(folder)
    shutil.copy(os.path.join(source_dir, "data", "Data.ini"), folder)
    return folder


with tempfile.TemporaryDirectory() as work:
    os.environ["LC_ALL"] = "C"
    if case == "ini":
        page = "dialmeter-ini.1.scd"
        # The provider's tariff, typed into a new Data.ini with dialmeter-ini alone, then
        # charged by the meter in virtual time as the page says it is.
        folder = os.path.join(work, "meter")
        os.mkdir(folder)
        run_block("the tariff made with dialmeter-ini alone",
                  block_after(page, "set up in a new *Data.ini* with *dialmeter-ini* alone:"),
                  folder)
        grid_end = block_after(page, "*dialmeter-ini tariff Data.ini* ends with:")
        check("dialmeter-ini tariff Data.ini ends as the page says",
              run("dialmeter-ini tariff Data.ini", folder)[-len(grid_end):] == grid_end)

        def charge(start, seconds):
            run_folder = tempfile.mkdtemp(dir=work)
            shutil.copy(os.path.join(folder, "Data.ini"), run_folder)
            scenario = (f"connections connected\nstart {start}\nrun {seconds}\nconnections\n"
                        "run 2\nclose\n")
            out = subprocess.run([os.path.join(build_dir, "dialmeter-sim"), run_folder, "-"],
                                 input=scenario.encode(), stdout=subprocess.PIPE, check=True)
            figures = [l.split()[3] for l in out.stdout.decode().splitlines()
                       if l.split()[2] == "figure"]
            return figures[-1]

        for what, start, seconds, cost in (
                ("61 s on a Monday morning", "2027-01-04 10:00:00", 60.5, "2.00"),
                ("30 s on a Sunday", "2027-01-03 10:00:00", 30, "1.20"),
                ("30 s on Christmas (a Thursday, charged as Sunday)", "2027-01-07 10:00:00", 30,
                 "1.20"),
                ("30 s on a Thursday evening", "2027-01-14 20:30:00", 30, "1.20"),
                ("30 s on a Thursday morning", "2027-01-14 10:00:00", 30, "1.50")):
            got = charge(start, seconds)
            check(f"{what} costs {cost}", got == cost, f"     it costs {got}")
        run_block("cheaper weekend nights on the sample",
                  block_after(page, "and the grid as the meter will charge it:"),
                  sample_folder(work, "sample"))
    elif case == "sim":
        page = "dialmeter-sim.1.scd"
        folder = os.path.join(work, "meter")
        os.mkdir(folder)
        with open(os.path.join(folder, "Data.ini"), "w", newline="\r\n") as f:
            f.write("\n".join(block_after(page, "With this *meter/Data.ini*:")) + "\n")
        with open(os.path.join(work, "night.txt"), "w") as f:
            f.write("\n".join(block_after(page, "and this scenario *night.txt*:")) + "\n")
        expected = block_after(page, "*LC_ALL=C dialmeter-sim meter night.txt* prints:")
        actual = run("dialmeter-sim meter night.txt", work)
        check("dialmeter-sim meter night.txt prints what the page says", actual == expected,
              "     it prints:\n" + "\n".join("       " + a for a in actual))
    elif case == "report":
        page = "dialmeter-report.1.scd"
        subprocess.run(["sh", os.path.join(source_dir, "docs", "month-of-evenings.sh"),
                        build_dir, "meter"], cwd=work, check=True)
        ran = 0
        for paragraph, block in blocks(page):
            if block and block[0].startswith("$ ") and "meter/LogFile.log" in block[0]:
                run_block("the month of evenings", block, work)
                ran += 1
        check(f"the page's reports of the month of evenings were run ({ran})", ran >= 4)
    else:
        raise SystemExit(f"examples_test: no case {case}")

sys.exit(1 if failures else 0)
