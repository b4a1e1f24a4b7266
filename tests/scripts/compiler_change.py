#!/usr/bin/env python3
"""scripts/test configures its release build with all of its options whatever compiler the build
folder was configured with before. Given a compiler other than the one its cache holds, CMake drops
that cache and configures again with the compiler alone, leaving out every other option of the
command line; scripts/test removes such a cache first.

A folder of its own is configured by clang with CMake, then scripts/test runs on it (BUILD_DIR)
again and again, each run with a real CMake configure, and after each the cache must hold the
compilers that run names, the release build's options and the caller's build type and -D
options. The build, the tests and the installers are stubbed: cmake --build and ctest note that
they ran and succeed, the installers, the package query and git fail, so nothing is built or
installed and scripts/check-format checks nothing.

    compiler_change.py SOURCE_ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

# What every release configure of scripts/test sets, whatever the compilers.
RELEASE = {"ZELK_WARNINGS_AS_ERRORS": "ON",
           "CMAKE_CXX_FLAGS_RELWITHDEBINFO": "-O2 -g1 -DNDEBUG",
           "CMAKE_C_FLAGS_RELWITHDEBINFO": "-O2 -g1 -DNDEBUG"}
# The caller's settings: a build type other than the default, and -D options.
BUILD_TYPE = "MinSizeRel"
OPTIONS = {"ZELK_BUILD_TESTS": "OFF", "ZELK_BUILD_BENCH": "OFF"}
GIVEN = ["-D%s=%s" % option for option in OPTIONS.items()]

# scripts/test's arguments and the C and C++ compilers the cache must name after that run, each
# run on the folder the one before left (the first on a folder that clang configured). The last
# run names the compilers the cache already holds and gives no -D option: the cache stays, with
# the options of the run before.
RUNS = [
    (GIVEN, ("gcc", "g++")),
    (GIVEN + ["-DCMAKE_CXX_COMPILER=clang++"], ("gcc", "clang++")),
    (GIVEN, ("gcc", "g++")),
    ([], ("gcc", "g++")),
]

# The settings the scripts read, and the compilers of the environment: none reaches a run.
SETTINGS = ("JOBS", "FUZZ_SECONDS", "ZELK_EXTENDED", "VARIANT", "TARGETS", "BUILD_DIR",
            "BUILD_TYPE", "FUZZ_BUILD_DIR", "CC", "CXX")
FAILING = ("sudo", "apt-get", "dpkg-query", "localedef", "git")


def cache_of(build):
    """The entries of the folder's CMakeCache.txt, name -> value."""
    entries = {}
    path = os.path.join(build, "CMakeCache.txt")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line[:1] not in ("#", "/", "\n") and ":" in line and "=" in line:
                    name, value = line.rstrip("\n").split("=", 1)
                    entries[name.split(":", 1)[0]] = value
    return entries


def program(name, path):
    """The program a compiler entry stands for: a bare name is looked up on the PATH."""
    return name if os.sep in name else shutil.which(name, path=path) or name


def cache_problems(build, compilers, path):
    """What the folder's cache lacks of a release configure with the caller's settings."""
    cache = cache_of(build)
    if not cache:
        return ["the folder has no cache"]
    wanted = dict(RELEASE, CMAKE_BUILD_TYPE=BUILD_TYPE, **OPTIONS)
    found = ["%s is %r, not %r" % (name, cache.get(name), value)
             for name, value in wanted.items() if cache.get(name) != value]
    for name, compiler in zip(("CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER"), compilers):
        held = cache.get(name, "")
        if program(held, path) != program(compiler, path):
            found.append("%s is %r, not %s" % (name, held, compiler))
    return found


def main():
    root = sys.argv[1]
    cmake = shutil.which("cmake")
    failures = []
    with tempfile.TemporaryDirectory(prefix="zelk-compiler-change-") as work:
        stubs = os.path.join(work, "stubs")
        ran = os.path.join(work, "ran")
        build = os.path.join(work, "build")
        os.mkdir(stubs)
        scripts = {name: 'echo "%s $*" >> "%s"\nexit 1\n' % (name, ran) for name in FAILING}
        scripts["ctest"] = 'echo "ctest $*" >> "%s"\n' % ran
        scripts["cmake"] = ('if [ "$1" = --build ]; then echo "cmake $*" >> "%s"; exit 0; fi\n'
                            'exec "%s" "$@"\n' % (ran, cmake))
        for name, text in scripts.items():
            with open(os.path.join(stubs, name), "w") as f:
                f.write("#!/bin/sh\n" + text)
            os.chmod(os.path.join(stubs, name), 0o755)
        environment = {k: v for k, v in os.environ.items() if k not in SETTINGS}
        path = os.pathsep.join([stubs, os.environ["PATH"]])
        environment["PATH"] = path

        first = subprocess.run([cmake, "-S", root, "-B", build, "-G", "Ninja"],
                               env=dict(environment, CC="clang", CXX="clang++"),
                               capture_output=True, text=True, timeout=300, check=False)
        if first.returncode != 0:
            sys.exit("CC=clang CXX=clang++ cmake failed to configure the folder (scripts/setup "
                     "installs clang):\n" + first.stderr[-3000:])
        for arguments, compilers in RUNS:
            command = " ".join(["BUILD_TYPE=%s scripts/test" % BUILD_TYPE] + arguments)
            done = subprocess.run([os.path.join(root, "scripts", "test")] + arguments,
                                  env=dict(environment, BUILD_DIR=build, BUILD_TYPE=BUILD_TYPE),
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=300, check=False)
            notes = []
            if os.path.exists(ran):
                with open(ran) as f:
                    notes = f.read().splitlines()
                os.remove(ran)
            found = cache_problems(build, compilers, path)
            if not any(note.split()[:3] == ["cmake", "--build", build] for note in notes):
                found.append("built nothing: the configure failed")
            if found:
                failures += ["%s: %s" % (command, problem) for problem in found]
                failures.append("  its output ends:\n" + (done.stdout + done.stderr)[-3000:])
                break
    if failures:
        sys.exit("\n".join(failures))
    print("%d runs of scripts/test, the first on a folder that clang configured, each configured "
          "its release build with all of its options" % len(RUNS))


if __name__ == "__main__":
    main()
