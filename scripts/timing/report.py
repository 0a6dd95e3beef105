#!/usr/bin/env python3
"""Prints where a recorded run's time went (scripts/time-tests.sh).

    report.py TIMING_LOG CLONE CTEST

TIMING_LOG holds one line per recorded command (scripts/timing/record.sh):
kind, start, "wall user sys", status, directory, output or arguments.
"""
import json
import os
import re
import subprocess
import sys
from xml.etree import ElementTree
from collections import defaultdict


class Run:
    def __init__(self, fields):
        self.kind, start, times, status, self.cwd, self.what = fields
        self.start = float(start)
        wall, user, system = times.split()
        self.wall = float(wall)
        self.cpu = float(user) + float(system)
        self.end = self.start + self.wall
        self.status = int(status)


def read_log(path):
    runs = []
    with open(path) as log:
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 6:
                runs.append(Run(fields))
    return sorted(runs, key=lambda run: run.start)


def relative(path, clone):
    path = os.path.normpath(path)
    if path == clone:
        return "."
    if path.startswith(clone + "/"):
        return path[len(clone) + 1:]
    return path


def option(arguments, name):
    words = arguments.split()
    for index, word in enumerate(words):
        if word == name and index + 1 < len(words):
            return words[index + 1]
        if word.startswith(name) and word != name and name.startswith("--"):
            return word[len(name):].lstrip("=")
    return None


def describe(run, clone):
    """A phase's name: what the command was, in the clone's terms."""
    if run.kind not in ("cmake", "ctest"):
        return run.kind
    arguments = run.what.split()[1:]
    text = " ".join(arguments)
    if run.kind == "cmake":
        if "--build" in arguments:
            target = option(text, "--target")
            name = "build " + relative(os.path.join(run.cwd, option(text, "--build")), clone)
            return name + (" --target " + target if target else "")
        binary = option(text, "-B")
        if binary:
            return "configure " + relative(os.path.join(run.cwd, binary), clone)
        return "cmake " + text
    if run.kind == "ctest":
        directory = option(text, "--test-dir") or "."
        selection = []
        for flag in ("-L", "-LE", "-R", "-E"):
            value = option(text, flag)
            if value:
                selection.append(flag + " " + value)
        return "ctest " + relative(os.path.join(run.cwd, directory), clone) + " " + " ".join(
            selection)
    return run.kind + " " + run.what


def seconds(value):
    return "%7.1f" % value


def print_phases(runs, clone):
    print("\nPhases (wall and CPU seconds; CPU is user + system of the command and its"
          " children; indented: run within the one above)")
    print("%-58s %7s %7s %7s" % ("", "start", "wall", "CPU"))
    phases = [run for run in runs if run.kind not in ("compile", "link")]
    if not phases:
        return
    origin = phases[0].start
    stack = []
    for run in phases:
        while stack and run.start >= stack[-1].end:
            stack.pop()
        name = "  " * len(stack) + describe(run, clone)
        failed = "" if run.status == 0 else "  (exit %d)" % run.status
        print("%-58s %s %s %s%s" % (name[:58], seconds(run.start - origin), seconds(run.wall),
                                    seconds(run.cpu), failed))
        stack.append(run)


def sub_build(run, clone):
    """Which build a compile or link belongs to, from its directory."""
    where = relative(run.cwd, clone)
    checks = where.find("/CMakeFiles/CMakeScratch/")
    if checks >= 0:
        return sub_build_name(where[:checks], run) + ": configure checks"
    return sub_build_name(where, run)


def sub_build_name(where, run):
    names = {
        "build": "host 64-bit",
        "build/host32": "host -m32",
        "build/ia32": "IA32 image",
        "build/x64": "X64 image",
        "build/sanitize": "sanitizer build",
        "build/sanitize/ia32": "sanitizer build: IA32 image",
        "build/sanitize/x64": "sanitizer build: X64 image",
    }
    name = names.get(where)
    if name == "host -m32" and run.what.startswith("googletest/"):
        return "host -m32: GoogleTest"
    if name:
        return name
    if "/reproducible/" in where + "/":
        return "test ReproducibleImage's builds in " + where[:where.index("/reproducible")]
    return where


def print_sub_builds(runs, clone):
    groups = defaultdict(list)
    for run in runs:
        if run.kind in ("compile", "link"):
            groups[sub_build(run, clone)].append(run)
    if not groups:
        return
    print("\nCompiles and links by build (CPU seconds; span: first start to last end)")
    print("%-46s %8s %8s %8s %8s %8s" % ("", "compiles", "CPU", "links", "CPU", "span"))
    total = 0.0
    for name, group in sorted(groups.items(), key=lambda item: item[1][0].start):
        compiles = [run for run in group if run.kind == "compile"]
        links = [run for run in group if run.kind == "link"]
        compile_cpu = sum(run.cpu for run in compiles)
        link_cpu = sum(run.cpu for run in links)
        total += compile_cpu + link_cpu
        span = max(run.end for run in group) - min(run.start for run in group)
        print("%-46s %8d %s %8d %s %s" % (name, len(compiles), seconds(compile_cpu + 0.0)[-8:],
                                           len(links), seconds(link_cpu), seconds(span)))
    print("%-46s %8s %s" % ("all compiles and links", "", seconds(total)))
    slowest = sorted((run for group in groups.values() for run in group), key=lambda run: -run.cpu)
    print("\nThe slowest compiles and links (CPU seconds)")
    for run in slowest[:20]:
        print("%s  %-24s %s" % (seconds(run.cpu), sub_build(run, clone)[:24], run.what))


def print_external_steps(clone):
    """The sub-builds' own steps, from the wall times the outer Ninja logged."""
    lines = []
    for build in ("build", "build/sanitize"):
        path = os.path.join(clone, build, ".ninja_log")
        if not os.path.exists(path):
            continue
        seen = set()
        with open(path) as log:
            for line in log:
                fields = line.rstrip("\n").split("\t")
                if len(fields) != 5:
                    continue
                match = re.search(r"([^/]+)-prefix/src/\1-stamp/\1-(configure|build)$", fields[3])
                if not match or match.group(0) in seen:
                    continue
                seen.add(match.group(0))
                begin, end = int(fields[0]) / 1000, int(fields[1]) / 1000
                lines.append((build, match.group(1), match.group(2), begin, end))
    if not lines:
        return
    print("\nSub-build steps as the outer Ninja ran them (wall seconds from its start)")
    for build, name, step, begin, end in lines:
        print("%-40s %s to %s  (%s)" % ("%s: %s %s" % (build, name, step), seconds(begin),
                                         seconds(end), seconds(end - begin).strip()))


def test_groups(directory, ctest):
    """Each test's group (its labels, or which build's host tests) and time."""
    listing = subprocess.run([ctest, "--test-dir", directory, "--show-only=json-v1"],
                             capture_output=True, text=True)
    if listing.returncode != 0:
        return {}
    groups = {}
    for test in json.loads(listing.stdout).get("tests", []):
        labels = []
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                labels = prop.get("value", [])
        command = test.get("command", [])
        m32 = test["name"].startswith("m32.")
        if labels:
            group = "label " + ",".join(labels)
        elif command and os.path.basename(command[0]) == "host_tests":
            group = "host tests -m32" if m32 else "host tests 64-bit"
        else:
            group = "other tests -m32" if m32 else "other tests 64-bit"
        groups[test["name"]] = group
    return groups


def junit_times(path):
    """Each test's wall seconds and status from a CTest JUnit file."""
    times = {}
    if not path or not os.path.exists(path):
        return times
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        times[case.get("name")] = (float(case.get("time", "0")), case.get("status", ""))
    return times


def print_tests(runs, clone, ctest):
    listings = {}
    for run in runs:
        if run.kind != "ctest":
            continue
        text = " ".join(run.what.split()[1:])
        directory = os.path.normpath(os.path.join(run.cwd, option(text, "--test-dir") or "."))
        times = junit_times(option(text, "--output-junit"))
        if not times:
            continue
        if directory not in listings:
            listings[directory] = test_groups(directory, ctest)
        groups = listings[directory]
        by_group = defaultdict(list)
        for name, (cost, status) in times.items():
            by_group[groups.get(name, "not listed")].append((cost, name, status))
        print("\nTests of %s (each test's own wall seconds, as CTest timed it; %.1f s of wall"
              " for the run, %.1f s CPU)" % (describe(run, clone), run.wall, run.cpu))
        print("%-30s %6s %8s  %s" % ("", "tests", "sum", "the slowest"))
        for group, tests in sorted(by_group.items(), key=lambda item: -sum(t[0] for t in item[1])):
            tests.sort(reverse=True)
            skipped = sum(1 for t in tests if t[2] != "run")
            print("%-30s %6d %s  %.1f %s%s" % (group, len(tests), seconds(sum(t[0] for t in tests)),
                                               tests[0][0], tests[0][1],
                                               "  (%d not run)" % skipped if skipped else ""))
        print("The slowest")
        for cost, name, status in sorted(((c, n, st) for n, (c, st) in times.items()),
                                         reverse=True)[:12]:
            print("%s  %s%s" % (seconds(cost), name, "" if status == "run" else "  (" + status + ")"))


def main():
    log, clone, ctest = sys.argv[1:4]
    clone = os.path.normpath(clone)
    runs = read_log(log)
    print_phases(runs, clone)
    print_sub_builds(runs, clone)
    print_external_steps(clone)
    print_tests(runs, clone, ctest)


if __name__ == "__main__":
    main()
