#!/usr/bin/env python3
"""Compares the shape of the console runner's JSON with GoogleTest's own: every key GoogleTest
writes at a level (the run, a suite, a test, a failure) is there with the same JSON type, and
the runner's keys beyond them are those it documents. Read with Python's json module.

Usage: json_shape.py OURS.json GOOGLETEST.json
Prints each difference; the exit code is 1 when there is one, 0 when the shapes agree.
"""
import json
import sys

EXTRA = {"density", "output", "random_seed", "file", "line"}


def kind(value):
    return type(value).__name__


def compare(ours, theirs, where, problems):
    for key, value in theirs.items():
        if key not in ours:
            problems.append(f"{where}: no \"{key}\"")
        elif kind(ours[key]) != kind(value):
            problems.append(f"{where}: \"{key}\" is {kind(ours[key])}, not {kind(value)}")
    for key in ours:
        if key not in theirs and key not in EXTRA:
            problems.append(f"{where}: \"{key}\" is no key of GoogleTest's")


def first(items, where, problems):
    if not items:
        problems.append(f"{where}: empty")
        return None
    return items[0]


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        ours = json.load(file)
    with open(sys.argv[2], encoding="utf-8") as file:
        theirs = json.load(file)
    problems = []
    compare(ours, theirs, "the run", problems)
    their_suite = first(theirs.get("testsuites", []), "GoogleTest's suites", problems)
    their_test = their_suite and first(their_suite.get("testsuite", []), "its tests", problems)
    their_failure = None
    for suite in theirs.get("testsuites", []):
        for test in suite.get("testsuite", []):
            their_failure = their_failure or (test.get("failures") or [None])[0]
    for suite in ours.get("testsuites", []):
        name = suite.get("name")
        compare(suite, their_suite or {}, f"suite {name}", problems)
        for test in suite.get("testsuite", []):
            # GoogleTest names the file and line of each test; a runner without them leaves
            # both out.
            wanted = {k: v for k, v in (their_test or {}).items() if k not in ("file", "line")}
            compare({k: v for k, v in test.items() if k != "failures"},
                    {k: v for k, v in wanted.items() if k != "failures"},
                    f"test {test.get('name')}", problems)
            for failure in test.get("failures", []):
                compare(failure, their_failure or {}, f"a failure of {test.get('name')}",
                        problems)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
