#!/usr/bin/env python3
"""The scripts that install or build refuse a bad command line before doing either: each row runs
a script as written and gives its exit status (2 for a refusal, 0 for --help, which prints the
usage). They run with a PATH whose installers and build tools (STUBS) fail and note that they
ran, so that a script that goes on past a bad argument fails here without installing or building
anything.

    argument_refusals.py SOURCE_ROOT
"""
import os
import subprocess
import sys
import tempfile

# What a script may reach when it goes on: the installers, the build tools, the CPU hog.
STUBS = ("sudo", "apt-get", "localedef", "cmake", "ninja", "stress-ng")
# script, arguments, variables, exit status
ROWS = [
    ("setup", ["--bogus"], {}, 2),
    ("setup", ["--help"], {}, 0),
    ("stress", ["--help"], {}, 0),
    ("stress", ["--runs", "3"], {}, 2),
    ("stress", [], {"BUILDS": "debug"}, 2),
    ("fuzz", ["no_such_target"], {}, 2),
    ("fuzz", ["--help"], {}, 0),
    ("demo", ["--bogus"], {}, 2),
]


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
        for script, arguments, variables, status in ROWS:
            environment = dict(os.environ, PATH=stubs + os.pathsep + os.environ["PATH"],
                               **variables)
            command = " ".join(["%s=%s" % v for v in variables.items()] +
                               ["scripts/" + script] + arguments)
            done = subprocess.run([os.path.join(root, "scripts", script)] + arguments,
                                  env=environment, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=60, check=False)
            if done.returncode != status:
                failures.append("%s: exit %d, not %d: %s" % (command, done.returncode, status,
                                                          done.stderr.strip()))
            elif status == 0 and not done.stdout.startswith("usage: scripts/" + script):
                failures.append("%s: printed no usage: %r" % (command, done.stdout[:200]))
            elif status != 0 and not done.stderr.strip():
                failures.append("%s: refused without a word" % command)
            if os.path.exists(ran):
                with open(ran) as f:
                    failures.append("%s: went on to run %s" % (command, f.read().strip()))
                os.remove(ran)
    if failures:
        sys.exit("\n".join(failures))
    print("%d command lines of the scripts refused or answered as written" % len(ROWS))


if __name__ == "__main__":
    main()
