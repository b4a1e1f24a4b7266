#!/usr/bin/env python3
"""The scripts that install or build refuse a bad command line or setting before doing either:
each row runs a script as written and says what the script must do: print its usage for --help
or -h (exit 0), refuse (exit 2) with a message on standard error that names what it refuses, or,
for a command line it takes, go on until a given tool runs with a given word, or configure and
build a folder with the options it must and without those it must not. They run with a PATH
whose installers, package query and build tools (STUBS) fail and note that they ran, so that a
script that goes on past a bad argument fails here without installing or building anything, and
so that scripts/setup, which installs nothing on a machine that has everything, cannot pass a
refusal that comes after it unseen; a row that looks at a folder's configure and build lines has
cmake and ctest succeed (BUILD_TOOLS), so that a script goes on to build and test, and gives the
script a build folder of its own (BUILD_DIR), so that no row touches the checkout's build/.

    argument_refusals.py SOURCE_ROOT
"""
import os
import subprocess
import sys
import tempfile

# What a script may reach when it goes on: the installers and the package query, the build tools,
# the CPU hog.
STUBS = ("sudo", "apt-get", "dpkg-query", "localedef", "cmake", "ctest", "ninja", "stress-ng")
# The stubs that succeed for a row that looks at what a script configures and builds.
BUILD_TOOLS = ("cmake", "ctest")
# The settings the scripts read; a row that does not set one runs without it (CI sets some, and
# a caller's VARIANT or BUILD_DIR would change which folder a script builds and how).
SETTINGS = ("JOBS", "FUZZ_SECONDS", "ZELK_EXTENDED", "VARIANT", "TARGETS", "BUILD_DIR",
            "BUILD_TYPE", "FUZZ_BUILD_DIR", "DEMO_ADDRESS", "RUNS", "MAX_RUNS", "BUILDS", "CORES",
            "HOG_SECONDS")

# What a row expects: the usage on standard output and exit 0, nothing run; a refusal, exit 2
# with a message that holds each of the words, nothing run; a stub run with the word among its
# arguments (the stub fails, and the script with it); or a folder configured and built (below).
USAGE = ("usage", ())


def refused(*words):
    return ("refused", words)


def runs(stub, word):
    return ("runs", (stub, word))


def builds(options=(), never=(), build_never=()):
    """With cmake and ctest that succeed, the script configures the BUILD_DIR the row gives it
    with each of OPTIONS among its -D options and none that holds a word of NEVER, and builds it
    with no argument of BUILD_NEVER. Its exit status is not looked at: the other stubs still
    fail."""
    return ("builds", (options, never, build_never))


# script, arguments, variables, what it must do
ROWS = [
    ("setup", ["--bogus"], {}, refused("--bogus")),
    ("stress", ["--runs", "3"], {}, refused("--runs 3")),
    ("stress", [], {"BUILDS": "debug"}, refused("BUILDS", "debug")),
    ("fuzz", ["no_such_target"], {}, refused("no_such_target")),
    ("demo", ["--bogus"], {}, refused("--bogus")),
    ("avahi-check", ["--bogus"], {}, refused("--bogus")),
    ("avahi-check", ["--help", "now"], {}, refused("--help now")),
    # CMake takes only -D options through these two, each one word.
    ("build", ["--fresh"], {}, refused("--fresh")),
    ("test", ["-DZELK_FUZZ=ON", "ZELK_TSAN=ON"], {}, refused("ZELK_TSAN=ON")),
    ("build", ["-DZELK_SANITIZE=ON"], {}, runs("cmake", "-DZELK_SANITIZE=ON")),
    # The counts, each bad in its own way: bash would read 08 as octal, and twenty digits
    # overflow its arithmetic.
    ("build", [], {"JOBS": "abc"}, refused("JOBS", "abc")),
    ("test", [], {"JOBS": "08"}, refused("JOBS", "08")),
    ("demo", [], {"JOBS": "0"}, refused("JOBS", "0")),
    ("fuzz", [], {"JOBS": "12345678901234567890"}, refused("JOBS", "12345678901234567890")),
    ("stress", [], {"JOBS": "1.5"}, refused("JOBS", "1.5")),
    ("avahi-check", [], {"JOBS": "-2"}, refused("JOBS", "-2")),
    ("fuzz", [], {"FUZZ_SECONDS": "0"}, refused("FUZZ_SECONDS", "0")),
    ("test", [], {"ZELK_EXTENDED": "1", "FUZZ_SECONDS": "abc"}, refused("FUZZ_SECONDS", "abc")),
    ("test", [], {"ZELK_EXTENDED": "yes"}, refused("ZELK_EXTENDED", "yes")),
    # The test run chooses its own builds: the settings of scripts/build neither make the release
    # build a sanitized build nor narrow what it builds, BUILD_TYPE reaches it, and CC and CXX
    # choose none of its compilers.
    ("test", [], {"VARIANT": "asan", "TARGETS": "demo", "BUILD_TYPE": "Debug"},
     builds(options=["-DCMAKE_BUILD_TYPE=Debug"],
            never=["clang", "ZELK_FUZZ", "ZELK_TSAN"], build_never=["--target"])),
    ("test", [], {"CC": "clang", "CXX": "clang++"},
     builds(options=["-DCMAKE_C_COMPILER=gcc", "-DCMAKE_CXX_COMPILER=g++"], never=["clang"])),
    # The checks take a branch (check-format) or nothing (check-includes), and the layout dump
    # a configured build folder.
    ("check-format", ["main", "stray"], {}, refused("stray")),
    ("check-includes", ["--bogus"], {}, refused("--bogus")),
    ("check-includes", ["stray"], {}, refused("stray")),
    ("dump-layouts", ["stray"], {}, refused("stray", "CMakeCache.txt")),
] + [(script, [flag], {}, USAGE)
     for script in ("setup", "stress", "fuzz", "build", "test", "avahi-check", "demo",
                    "check-format", "check-includes", "dump-layouts")
     for flag in ("--help", "-h")]


def build_problems(folder, what, notes):
    """What differs between the cmake lines of a run (its notes) and a row that expects FOLDER
    configured and built."""
    options, never, build_never = what
    path = os.path.realpath(folder)
    cmake = [line.split() for line in notes if line.split()[0] == "cmake"]
    configured = [w for w in cmake if "-B" in w[:-1] and
                  os.path.realpath(w[w.index("-B") + 1]) == path]
    built = [w for w in cmake if w[1:2] == ["--build"] and len(w) > 2 and
             os.path.realpath(w[2]) == path]
    ran = "; ".join(notes) or "nothing"
    if not configured:
        return ["configured no %s/ (ran: %s)" % (folder, ran)]
    if not built:
        return ["built no %s/ (ran: %s)" % (folder, ran)]
    found = []
    for words in configured:
        given = [w for w in words if w.startswith("-D")]
        found += ["configured %s/ without %s: %s" % (folder, option, " ".join(words))
                  for option in options if option not in given]
        found += ["configured %s/ with %s: %s" % (folder, word, " ".join(words))
                  for word in never if any(word in option for option in given)]
    for words in built:
        found += ["built %s/ with %s: %s" % (folder, word, " ".join(words))
                  for word in build_never if word in words]
    return found


def problems(folder, script, expected, done, notes):
    """What differs between a run of the script (its notes: the stubs' lines) and its row, which
    gave it FOLDER to build in."""
    kind, what = expected
    if kind == "builds":
        return build_problems(folder, what, notes)
    if kind == "runs":
        stub, word = what
        if any(line.split()[0] == stub and word in line.split()[1:] for line in notes):
            return []
        return ["ran no %s with %s (exit %d; ran: %s): %s" % (
            stub, word, done.returncode, "; ".join(notes) or "nothing", done.stderr.strip())]
    found = []
    status = 0 if kind == "usage" else 2
    if done.returncode != status:
        found.append("exit %d, not %d: %s" % (done.returncode, status, done.stderr.strip()))
    elif kind == "usage" and not done.stdout.startswith("usage: scripts/" + script):
        found.append("printed no usage: %r" % done.stdout[:200])
    elif kind == "refused" and not all(word in done.stderr for word in what):
        found.append("its message does not name %s: %r" % (" and ".join(what),
                                                           done.stderr.strip()))
    if notes:
        found.append("went on to run %s%s" % (
            notes[0], " and %d more" % (len(notes) - 1) if len(notes) > 1 else ""))
    return found


def main():
    root = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="zelk-stubs-") as stubs:
        ran = os.path.join(stubs, "ran")
        # The failing stubs, and in passing/ the build tools that succeed, found first where a
        # row looks at what is built.
        passing = os.path.join(stubs, "passing")
        os.mkdir(passing)
        for folder, names, status in ((stubs, STUBS, 1), (passing, BUILD_TOOLS, 0)):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "w") as f:
                    f.write('#!/bin/sh\necho "%s $*" >> "%s"\nexit %d\n' % (name, ran, status))
                os.chmod(path, 0o755)
        build = os.path.join(stubs, "build")
        for script, arguments, variables, expected in ROWS:
            environment = {k: v for k, v in os.environ.items() if k not in SETTINGS}
            path = [stubs, os.environ["PATH"]]
            if expected[0] == "builds":
                path.insert(0, passing)
                environment["BUILD_DIR"] = build
            environment.update(variables, PATH=os.pathsep.join(path))
            command = " ".join(["%s=%s" % v for v in variables.items()] +
                               ["scripts/" + script] + arguments)
            done = subprocess.run([os.path.join(root, "scripts", script)] + arguments,
                                  env=environment, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=60, check=False)
            notes = []
            if os.path.exists(ran):
                with open(ran) as f:
                    notes = f.read().splitlines()
                os.remove(ran)
            failures += ["%s: %s" % (command, p)
                         for p in problems(build, script, expected, done, notes)]
    if failures:
        sys.exit("\n".join(failures))
    print("%d command lines of the scripts refused, answered or passed on as written" % len(ROWS))


if __name__ == "__main__":
    main()
