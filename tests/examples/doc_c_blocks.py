#!/usr/bin/env python3
"""Every ```c block of the documents, compiled as printed and run against a zelk-sim of its own,
on a good link and with the link gone: a block a user copies must end, and stay inside its
arrays, also where its calls fail.

    doc_c_blocks.py CC HEADER_DIR LIBRARY_DIR ZELK_SIM SOURCE_DIR

The documents are SOURCE_DIR's README.md and docs/*.md.

Each block becomes the body of a function `block(ViSession vi)` of a C11 program built with
AddressSanitizer and UndefinedBehaviorSanitizer, which opens a session on the simulator first (Reset
VI_TRUE), as the block needs it:
- a block that opens its own session gets none (its resource string becomes the simulator's);
- a block that reads readings or whether a scan runs, and starts no scan itself, gets a scan that
  runs: "DCV10" saved, the list `|3!CH1=DCV10/|3!CH2=DCV10` and ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT
  50 (0, a scan without end, when the link ends while the block runs);
- any other block gets the session.
Before the block, the program fills the stack with 0x7F bytes, so an output that a failed call
did not write holds a large number, as a variable of a real program may, rather than a zero that
hides its use.

The runs of each block: on a good link; with the simulator stopped before the block; and, for a
block that polls whether a scan runs, with the simulator stopped once the block has printed its
first line. Each must end within its deadline with the program's own exit, no sanitizer report and
no other status than 0; on the good link a block that prints prints something.
"""
import os
import re
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_program import SimProgram  # noqa: E402

# Generous: a block that ends does so in a few seconds; one that never ends must not hang CI.
DEADLINE = 60

PROGRAM = r"""
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ZELKScanner.h"

static char simulator[64]; /* the simulator's resource string */

/* What the stack held before: not zero, and large as a count. */
static void fill_stack(void) {
  volatile unsigned char bytes[65536];
  size_t i;
  for (i = 0; i < sizeof bytes; ++i) bytes[i] = 0x7F;
}

static void block(ViSession vi) {
  (void)vi;
  {
#line %(line)d "%(document)s"
%(block)s
  }
}

static void check(ViSession vi, ViStatus status, const char* what) {
  ViChar text[1024] = "";
  ViStatus code;
  if (status >= VI_SUCCESS) return;
  ZELKScanner_GetError(vi, &code, sizeof text, text);
  printf("setup: %%s failed: %%s\n", what, text);
  exit(3);
}

int main(int argc, char** argv) {
  ViSession vi = VI_NULL;
  char line[16];
  if (argc != 4) return 2;
  setvbuf(stdout, NULL, _IONBF, 0);
  snprintf(simulator, sizeof simulator, "TCPIP::%%s::INSTR", argv[1]);
  if (strcmp(argv[2], "none") != 0) {
    check(VI_NULL, ZELKScanner_InitWithOptions(simulator, VI_TRUE, VI_TRUE, "", &vi), "opening");
  }
  if (strcmp(argv[2], "scan") == 0) {
    check(vi, ZELKScanner_Configure(vi, ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS, 10.0, 1e-6),
          "Configure");
    check(vi, ZELKScanner_DmmConfigurationSave(vi, "DCV10"), "DmmConfigurationSave");
    check(vi, ZELKScanner_SetAttributeViString(vi, "", ZELKSCANNER_ATTR_LIST,
                                               "|3!CH1=DCV10/|3!CH2=DCV10"), "the list");
    check(vi, ZELKScanner_SetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT,
                                              atoi(argv[3])), "the arm count");
    check(vi, ZELKScanner_Initiate(vi), "Initiate");
  }
  puts("<ready>");
  if (fgets(line, sizeof line, stdin) == NULL) return 2;
  fill_stack();
  block(vi);
  puts("<ended>");
  if (vi != VI_NULL) ZELKScanner_close(vi);
  return 0;
}
"""

SANITIZERS = ["-fsanitize=address,undefined", "-fno-sanitize-recover=all",
              "-fno-omit-frame-pointer"]


def blocks(path):
    """The ```c blocks of a document: (line of the block's first line, its text)."""
    with open(path) as f:
        text = f.read()
    found = []
    for match in re.finditer(r"^```c\n(.*?)^```$", text, re.S | re.M):
        found.append((text.count("\n", 0, match.start(1)) + 1, match.group(1)))
    return found


def setup_of(block):
    """What the program sets up before the block: none, session or scan."""
    if "ZELKScanner_InitWithOptions(" in block:
        return "none"
    if re.search(r"ZELKScanner_Read\(|ATTR_IS_SCANNING", block) and \
            "ZELKScanner_Initiate(" not in block:
        return "scan"
    return "session"


def polls(block):
    return "ATTR_IS_SCANNING" in block and re.search(r"\bwhile\b", block) is not None


class Run:
    """The program of one block run once against a fresh simulator; `how` is "good", "gone" (the
    simulator stopped before the block) or "ended" (stopped after the block's first line)."""

    def __init__(self, program, zelk_sim, library_dir, setup, how):
        self.output, self.errors, self.returncode, self.failure = "", "", None, None
        environment = dict(os.environ, LD_LIBRARY_PATH=library_dir,
                           ASAN_OPTIONS="detect_leaks=0",
                           UBSAN_OPTIONS="print_stacktrace=1")
        arm_count = "0" if how == "ended" else "50"
        with SimProgram(zelk_sim) as sim, tempfile.TemporaryDirectory(prefix="zelk-block-") as cwd:
            # Unbuffered: a line read ahead into a buffer would be lost to communicate().
            process = subprocess.Popen([program, sim.address, setup, arm_count], cwd=cwd,
                                       env=environment, bufsize=0, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.run(process, sim, how)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()

    def run(self, process, sim, how):
        end = time.monotonic() + DEADLINE
        ready = self.line(process, end)
        if ready != "<ready>":
            self.failure = "the set-up did not finish"
            self.rest(process, end)
            return
        if how == "gone":
            sim.stop()
        process.stdin.write(b"go\n")
        process.stdin.flush()
        if how == "ended":
            first = self.line(process, end)
            sim.stop()
            if first in ("", "<ended>"):
                self.failure = "the block printed nothing while the scan ran"
        self.rest(process, end)

    def line(self, process, end):
        """The program's next line of output, waiting until `end` at most; "" when none came."""
        ready, _, _ = select.select([process.stdout], [], [], max(0, end - time.monotonic()))
        if not ready:
            return ""
        line = process.stdout.readline().decode(errors="replace")
        self.output += line
        return line.rstrip("\n")

    def rest(self, process, end):
        try:
            out, err = process.communicate(timeout=max(1, end - time.monotonic()))
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            self.failure = self.failure or "it did not end within %d s" % DEADLINE
        self.output += out.decode(errors="replace")[-2000:]
        self.errors = err.decode(errors="replace")[-4000:]
        self.returncode = process.returncode


def check_run(run, how, block):
    """What is wrong with a run, or None."""
    if run.failure:
        return run.failure
    if run.returncode != 0 or "<ended>" not in run.output:
        return "it exited with %s before the block ended" % run.returncode
    if "Sanitizer" in run.errors or "runtime error" in run.errors:
        return "a sanitizer reported"
    if how == "good" and re.search(r"\b(printf|puts)\(", block) and \
            run.output.split("<ready>\n", 1)[-1].startswith("<ended>"):
        return "it printed nothing"
    return None


def main():
    compiler, header_dir, library_dir, zelk_sim, root = sys.argv[1:6]
    library_dir = os.path.abspath(library_dir)
    documents = ["README.md"] + sorted(os.path.join("docs", name) for name in
                                       os.listdir(os.path.join(root, "docs"))
                                       if name.endswith(".md"))
    failures, count = [], 0
    with tempfile.TemporaryDirectory(prefix="zelk-blocks-") as work:
        for name in documents:
            for line, text in blocks(os.path.join(root, name)):
                count += 1
                where = "%s:%d" % (name, line)
                setup = setup_of(text)
                # A resource string of the block names the simulator.
                text = re.sub(r'"TCPIP::[^"]*::INSTR"', "simulator", text)
                source = os.path.join(work, "block%d.c" % count)
                program = os.path.join(work, "block%d" % count)
                with open(source, "w") as f:
                    f.write(PROGRAM % {"line": line, "document": name, "block": text})
                built = build(compiler, header_dir, library_dir, source, program)
                if built:
                    failures.append("%s does not compile:\n%s" % (where, built))
                    continue
                for how in ["good", "gone"] + (["ended"] if polls(text) else []):
                    run = Run(program, zelk_sim, library_dir, setup, how)
                    wrong = check_run(run, how, text)
                    if wrong:
                        failures.append("%s, link %s: %s\n--- output\n%s--- errors\n%s" % (
                            where, how, wrong, run.output, run.errors))
    if count == 0:
        sys.exit("the documents hold no C block")
    if failures:
        sys.exit("\n\n".join(failures))
    print("%d C blocks of the documents ran on a good link and on a failed one" % count)


def build(compiler, header_dir, library_dir, source, program):
    """Compiles and links a block's program; the compiler's complaint, or "" when it built."""
    command = [compiler, "-std=c11", "-O0", "-g", "-Wall", "-Wextra", "-Werror",
               "-Wno-unused-variable", "-Wno-unused-but-set-variable"] + SANITIZERS + [
        "-I", header_dir, source, "-o", program, "-L", library_dir, "-l:libzelkscanner.so.0"]
    result = subprocess.run(command, capture_output=True, text=True)
    return "" if result.returncode == 0 else result.stderr


if __name__ == "__main__":
    main()
