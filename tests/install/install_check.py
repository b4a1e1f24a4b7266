#!/usr/bin/env python3
"""Installs the build to a temporary prefix and uses the installed driver as a user would: the
files are where they belong, the library has its SONAME and no debug information, and
examples/demo.c built against it with pkg-config and with CMake (with examples/installed, which
also builds a C++ program) runs against the installed zelk-sim, as does the installed demo. The
documents and example descriptions that the header and zelk-sim --help point to are installed
there. An install from a build folder that lacks one of the programs copies nothing and names it.

    install_check.py CMAKE GENERATOR BUILD_DIR SOURCE_DIR LIBDIR CC BUILD_TYPE

Needs neither network nor root: the simulator serves a free loopback address.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_program import SimProgram  # noqa: E402

SONAME = "libzelkscanner.so.0"
DOCS = os.path.join("share", "doc", "zelkscanner")


def run(command, env=None, cwd=None):
    result = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s%s" % (result.returncode, " ".join(command), result.stdout,
                                            result.stderr))
    return result.stdout


def expect(condition, what):
    if not condition:
        sys.exit(what)


def sections(path):
    return run(["readelf", "-S", "--wide", path])


def check_demo(program, address, env=None):
    output = run([program, address], env=env)
    for line in ("Mainframe at %s" % address, "   2  6.5 Digit DMM Module:Rev C:D6500-10877",
                 "  step 2  3!CH3  30019.000000 V"):
        expect(line in output, "%s printed no line %r:\n%s" % (program, line, output))


def check_documents(prefix):
    """The documents where the header and zelk-sim --help say, and zelk-sim serving the example
    description its help names."""
    docs = os.path.join(prefix, DOCS)
    for name in ("scan-lists.md", "options.md", "errors.md", "selectors.md", "simulator.md",
                 os.path.join("mainframes", "switch-only.json"),
                 os.path.join("mainframes", "files", "calibration.txt")):
        expect(os.path.isfile(os.path.join(docs, name)), "not installed: " + name)
    with open(os.path.join(prefix, "include", "ZELKScanner.h")) as f:
        header = f.read()
    expect("share/doc/zelkscanner" in header and "docs/" not in header,
           "the installed header does not point to the installed documents")
    simulator = os.path.join(prefix, "bin", "zelk-sim")
    example = os.path.join(os.path.realpath(docs), "mainframes", "two-multiplexers.json")
    expect(" --config %s --log\n" % example in run([simulator, "--help"]),
           "zelk-sim --help does not name " + example)
    with SimProgram(simulator, ["--config", example]):
        pass


def check_refused_from_unbuilt(cmake, generator, build, source, build_type, work):
    """A build folder that has built all but discover (the others linked in from the build):
    the install stops before copying anything and says what to build."""
    partial = os.path.join(work, "partial")
    run([cmake, "-S", source, "-B", partial, "-G", generator, "-DCMAKE_BUILD_TYPE=" + build_type,
         "-DZELK_BUILD_TESTS=OFF", "-DZELK_BUILD_BENCH=OFF"])
    for built in (os.path.join("lib", "libzelkscanner.so.0.1.0"), os.path.join("bin", "zelk-sim"),
                  os.path.join("bin", "demo"),
                  os.path.join("gen", "driver", "driver", "ivic", "ZELKScanner.h")):
        os.makedirs(os.path.dirname(os.path.join(partial, built)), exist_ok=True)
        if not os.path.exists(os.path.join(partial, built)):
            os.symlink(os.path.join(build, built), os.path.join(partial, built))
    prefix = os.path.join(work, "partial-prefix")
    result = subprocess.run([cmake, "--install", partial, "--prefix", prefix],
                            capture_output=True, text=True)
    told = "%s has not built discover: nothing was installed. Build it first: cmake --build %s " \
        "--target discover" % (partial, partial)
    expect(result.returncode != 0 and told in " ".join(result.stderr.split()),
           "the install from a build without discover did not stop naming it:\n" + result.stderr)
    expect(not os.path.exists(prefix), "the refused install copied files to " + prefix)


def main():
    cmake, generator, build, source, libdir, cc, build_type = sys.argv[1:8]
    with tempfile.TemporaryDirectory(prefix="zelk-install-") as work:
        check_refused_from_unbuilt(cmake, generator, build, source, build_type, work)
        prefix = os.path.join(work, "prefix")
        run([cmake, "--install", build, "--prefix", prefix])
        check_documents(prefix)

        lib = os.path.join(prefix, libdir)
        library = os.path.join(lib, "libzelkscanner.so.0.1.0")
        for path in [library, os.path.join(prefix, "include", "ZELKScanner.h"),
                     os.path.join(lib, "cmake", "ZELKScanner", "ZELKScannerConfig.cmake"),
                     os.path.join(lib, "pkgconfig", "zelkscanner.pc")] + [
                         os.path.join(prefix, "bin", p) for p in ("zelk-sim", "demo", "discover")]:
            expect(os.path.isfile(path), "not installed: " + path)
        for link in (SONAME, "libzelkscanner.so"):
            expect(os.readlink(os.path.join(lib, link)) in ("libzelkscanner.so.0.1.0", SONAME),
                   "%s does not lead to the library" % link)
        expect("Library soname: [%s]" % SONAME in run(["readelf", "-d", library]),
               "the library's SONAME is not " + SONAME)
        # Stripped when installed; the build tree keeps its debug information.
        expect(".debug_info" not in sections(library), "the installed library has debug info")
        expect(".debug_info" not in sections(os.path.join(prefix, "bin", "zelk-sim")),
               "the installed zelk-sim has debug info")
        if build_type in ("Debug", "RelWithDebInfo"):
            expect(".debug_info" in sections(os.path.join(build, "lib", "libzelkscanner.so.0.1.0")),
                   "the build tree's library lost its debug info")

        # C with pkg-config; the run path makes the program find the library in the prefix.
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(lib, "pkgconfig"))
        flags = run(["pkg-config", "--cflags", "--libs", "zelkscanner"], env=env).split()
        libdir_found = run(["pkg-config", "--variable=libdir", "zelkscanner"], env=env).strip()
        expect(os.path.realpath(libdir_found) == os.path.realpath(lib),
               "pkg-config's libdir %s is not %s" % (libdir_found, lib))
        demo_pc = os.path.join(work, "demo-pkg-config")
        run([cc, "-std=c11", "-Wall", "-Wextra", "-pedantic", "-Werror",
             os.path.join(source, "examples", "demo.c"), "-o", demo_pc] + flags +
            ["-Wl,-rpath," + lib])
        expect("Shared library: [%s]" % SONAME in run(["readelf", "-d", demo_pc]),
               "the program does not need the library by its SONAME")

        # C and C++ with CMake.
        consumer = os.path.join(work, "consumer")
        run([cmake, "-S", os.path.join(source, "examples", "installed"), "-B", consumer, "-G",
             generator, "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_C_COMPILER=" + cc])
        run([cmake, "--build", consumer])

        with SimProgram(os.path.join(prefix, "bin", "zelk-sim")) as simulator:
            check_demo(demo_pc, simulator.address)
            check_demo(os.path.join(consumer, "demo"), simulator.address)
            check_demo(os.path.join(prefix, "bin", "demo"), simulator.address)
            identity = run([os.path.join(consumer, "identity"), simulator.address])
            expect("firmware 3.2.14\n" in identity, "identity printed:\n" + identity)
    print("installed, built and ran")


if __name__ == "__main__":
    main()
