#!/usr/bin/env python3
"""The scripts that install or build refuse a bad command line or setting before doing either:
each row runs a script as written and says what the script must do: print its usage for --help
or -h (exit 0), refuse (exit 2) with a message on standard error that names what it refuses, or,
for a command line it takes, go on until a given tool runs with a given word. They run with a PATH
whose installers, package query and build tools (STUBS) fail and note that they ran, so that a
script that goes on past a bad argument fails here without installing or building anything, and
so that scripts/setup, which installs nothing on a machine that has everything, cannot pass a
refusal that comes after it unseen.

    argument_refusals.py SOURCE_ROOT
"""
import os
import subprocess
import sys
import tempfile

# What a script may reach when it goes on: the installers and the package query, the build tools,
# the CPU hog.
STUBS = ("sudo", "apt-get", "dpkg-query", "localedef", "cmake", "ninja", "stress-ng")
# The settings the scripts check; a row that does not set one runs without it (CI sets some).
SETTINGS = ("JOBS", "FUZZ_SECONDS", "ZELK_EXTENDED")

# What a row expects: the usage on standard output and exit 0, nothing run; a refusal, exit 2
# with a message that holds each of the words, nothing run; or a stub run with the word among its
# arguments (the stub fails, and the script with it).
USAGE = ("usage", ())


def refused(*words):
    return ("refused", words)


def runs(stub, word):
    return ("runs", (stub, word))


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
] + [(script, [flag], {}, USAGE)
     for script in ("setup", "stress", "fuzz", "build", "test", "avahi-check")
     for flag in ("--help", "-h")]


def problems(script, expected, done, notes):
    """What differs between a run of the script (its notes: the stubs' lines) and its row."""
    kind, what = expected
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
        for name in STUBS:
            path = os.path.join(stubs, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\necho "%s $*" >> "%s"\nexit 1\n' % (name, ran))
            os.chmod(path, 0o755)
        for script, arguments, variables, expected in ROWS:
            environment = {k: v for k, v in os.environ.items() if k not in SETTINGS}
            environment.update(variables, PATH=stubs + os.pathsep + os.environ["PATH"])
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
                         for p in problems(script, expected, done, notes)]
    if failures:
        sys.exit("\n".join(failures))
    print("%d command lines of the scripts refused, answered or passed on as written" % len(ROWS))


if __name__ == "__main__":
    main()
