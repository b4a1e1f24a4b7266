#!/usr/bin/env python3
"""Every ```c block of the documents, compiled as printed and run against zelk-sim: a block a user
copies must end, stay inside its arrays and within a bound of processor time, also where its calls
fail, and on a good link leave no failure unseen.

    doc_c_blocks.py CC HEADER_DIR LIBRARY_DIR ZELK_SIM SOURCE_DIR
    doc_c_blocks.py --self-test CC HEADER_DIR LIBRARY_DIR ZELK_SIM

The documents are SOURCE_DIR's README.md and docs/*.md.

Each block becomes the body of a function `block(ViSession vi)` of a C11 program built with
AddressSanitizer and UndefinedBehaviorSanitizer, which opens a session on the simulator first (Reset
VI_TRUE), as the block needs it:
- a block that opens its own session gets none (its resource string becomes the simulator's);
- a block that reads readings or whether a scan runs, and starts no scan itself, gets a scan that
  runs: "DCV10" saved (in place of one a run before saved), the list `|3!CH1=DCV10/|3!CH2=DCV10`
  and ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT 50 (0, a scan without end, when the link ends while the
  block runs);
- any other block gets the session.
Before the block, the program fills the stack with 0x7F bytes, and calls the block through a frame
of a few KiB, so that the block's variables lie inside what the fill wrote: an output that a failed
call did not write holds a large number, as a variable of a real program may, rather than a zero
that hides its use.

Each block runs on each link case of LINKS that applies to it, each case on a simulator of its own:
- good: the link works; the block runs twice on the one simulator, as a user runs a program again.
  After each run the block's session (and session 0) must hold no error in ZELKScanner_GetError:
  a block that checks no status would hide a failed call (a block that shows a failure reads it,
  which clears it), and a block that prints prints something;
- gone: the simulator stopped before the block;
- ended: for a block that polls whether a scan runs, the simulator stopped once the block has
  printed its first line;
- silent: for a block that was given a scan, the simulator frozen (SIGSTOP) before the block, as a
  mainframe that loses power or its cable: the connection stays, and nothing answers. Every call
  that asks the instrument then waits its link time-outs (50 s for whether a scan runs), so such a
  run may take SILENT_DEADLINE. Once the block has ended the simulator goes on, so that the
  program's own close after the block does not wait too.
Each run must end within DEADLINE (SILENT_DEADLINE) with the program's own exit, use no more than
CPU_LIMIT of the processor (user and system time), and give no sanitizer report and no other status
than 0. A block's runs stop at its first failure.

--self-test runs the scratch blocks of SELF_TEST in a scratch tree, on every link case but the
silent one (whose only fault of its own, a block that does not end, costs its whole deadline): each
block with a fault that these checks are there for must fail them as its case says, and the same
block with its statuses checked must pass them.
"""
import os
import re
import resource
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_program import SimProgram  # noqa: E402

# Generous: a block that ends does so in a few seconds; one that never ends must not hang CI.
DEADLINE = 60
# On a silent link: the polling loop gives up after three reads that each fail after two link
# time-outs (about 153 s measured); a wait of a time-out for each module would take 470 s.
SILENT_DEADLINE = 300
# The processor time (user and system, seconds) a run may use: a run of the documents' blocks uses
# 0.06 to 0.16 s (measured, the program's start included), a block that retries a call without end
# uses it up. The kernel stops a run at CPU_STOP.
CPU_LIMIT = 1.5
CPU_STOP = 2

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

/* Calls the block a few KiB below main's frame, inside what fill_stack wrote: called from main,
   the variables of a small block would lie at the top of the fill's frame, which it did not
   write. */
static void below_fill_top(ViSession vi) {
  volatile unsigned char distance[4096];
  (void)distance;
  block(vi);
}

static void check(ViSession vi, ViStatus status, const char* what) {
  ViChar text[1024] = "";
  ViStatus code;
  if (status >= VI_SUCCESS) return;
  ZELKScanner_GetError(vi, &code, sizeof text, text);
  printf("setup: %%s failed: %%s\n", what, text);
  exit(3);
}

/* The session's error that nothing read, on a line of its own. */
static void unread(ViSession vi) {
  ViChar text[1024] = "";
  ViStatus code = VI_SUCCESS;
  ZELKScanner_GetError(vi, &code, sizeof text, text);
  if (code != VI_SUCCESS) printf("<unread 0x%%08lX %%s>\n", (unsigned long)(ViUInt32)code, text);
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
    ViBoolean saved = VI_FALSE;
    check(vi, ZELKScanner_Configure(vi, ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS, 10.0, 1e-6),
          "Configure");
    check(vi, ZELKScanner_DmmConfigurationExists(vi, "DCV10", &saved), "DmmConfigurationExists");
    if (saved) check(vi, ZELKScanner_DmmConfigurationDelete(vi, "DCV10"), "DmmConfigurationDelete");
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
  below_fill_top(vi);
  puts("<ended>");
  if (vi != VI_NULL) unread(vi);
  unread(VI_NULL);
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


def stop(sim):
    sim.stop()


def freeze(sim):
    """Stops the simulator with SIGSTOP, returning once every thread of it has stopped: a thread
    still running could answer the next request."""
    sim.freeze()


def thaw(sim):
    sim.thaw()


class Link:
    """A link case: its name; how many runs of the block one simulator serves in turn; what is
    done to the simulator (`cut`, None for a link that works throughout), and when: before the
    block, or once the block has printed its first line (`after_first_line`); what is done to it
    once the block has ended (`mend`); the scan's arm count; which blocks it applies to; and how
    long a run may take."""

    def __init__(self, name, runs=1, cut=None, after_first_line=False, mend=None, arm_count="50",
                 applies=lambda block: True, deadline=DEADLINE):
        self.name, self.runs, self.cut, self.after_first_line = name, runs, cut, after_first_line
        self.mend, self.arm_count, self.applies, self.deadline = mend, arm_count, applies, deadline


LINKS = [
    Link("good", runs=2),
    Link("gone", cut=stop),
    Link("ended", cut=stop, after_first_line=True, arm_count="0", applies=polls),
    Link("silent", cut=freeze, mend=thaw, applies=lambda block: setup_of(block) == "scan",
         deadline=SILENT_DEADLINE),
]


def limit_cpu():
    """In the child: the kernel stops a run that spins at CPU_STOP seconds of processor time."""
    resource.setrlimit(resource.RLIMIT_CPU, (CPU_STOP, CPU_STOP + 1))


class Run:
    """The program of one block run once against `sim`, the link faring as `link` says: its
    output, its error output, its exit status, the processor time it used and what went wrong on
    the way (None)."""

    def __init__(self, program, sim, library_dir, setup, link):
        self.output, self.errors, self.returncode, self.failure = "", "", None, None
        self.cpu = 0.0
        environment = dict(os.environ, LD_LIBRARY_PATH=library_dir,
                           ASAN_OPTIONS="detect_leaks=0",
                           UBSAN_OPTIONS="print_stacktrace=1")
        with tempfile.TemporaryDirectory(prefix="zelk-block-") as cwd:
            # Unbuffered: a line read ahead into a buffer would be lost to communicate().
            process = subprocess.Popen([program, sim.address, setup, link.arm_count], cwd=cwd,
                                       env=environment, bufsize=0, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       preexec_fn=limit_cpu)
            try:
                self.run(process, sim, link)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()

    def run(self, process, sim, link):
        self.deadline = link.deadline
        end = time.monotonic() + link.deadline
        ready = self.line(process, end)
        if ready != "<ready>":
            self.failure = "the set-up did not finish"
            self.rest(process, end)
            return
        if link.cut and not link.after_first_line:
            link.cut(sim)
        process.stdin.write(b"go\n")
        process.stdin.flush()
        if link.cut and link.after_first_line:
            first = self.line(process, end)
            link.cut(sim)
            if first in ("", "<ended>"):
                self.failure = "the block printed nothing while the scan ran"
        if link.mend:
            while self.line(process, end) not in ("", "<ended>"):
                pass
            link.mend(sim)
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
        """Takes the rest of the output and the exit status, and the processor time the program
        used: what its reaping adds to that of the reaped children (a simulator stopped before was
        reaped then)."""
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        try:
            out, err = process.communicate(timeout=max(1, end - time.monotonic()))
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            self.failure = self.failure or "it did not end within %d s" % self.deadline
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        self.cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
        self.output += out.decode(errors="replace")[-2000:]
        self.errors = err.decode(errors="replace")[-4000:]
        self.returncode = process.returncode


def sanitizer_report(errors):
    """The first line of a sanitizer's report in the error output, or None."""
    for line in errors.splitlines():
        if "AddressSanitizer" in line:
            return line.strip()
        if "runtime error" in line:
            return "UndefinedBehaviorSanitizer: " + line.strip()
    return None


def check_run(run, link, block):
    """What is wrong with a run, or None."""
    if run.failure:
        return run.failure
    if run.cpu > CPU_LIMIT:
        return "it used %.2f s of processor time, more than %.1f s" % (run.cpu, CPU_LIMIT)
    report = sanitizer_report(run.errors)
    if report:
        return "a sanitizer reported: " + report
    if run.returncode != 0 or "<ended>" not in run.output:
        return "it exited with %s before the block ended" % run.returncode
    if link.cut:
        return None
    # On a link that works throughout:
    if re.search(r"\b(printf|puts)\(", block) and \
            run.output.split("<ready>\n", 1)[-1].startswith("<ended>"):
        return "it printed nothing"
    unread = re.findall(r"^<unread (.*)>$", run.output, re.M)
    if unread:
        return "its session holds an error that no status check read: " + "; ".join(unread)
    return None


def check_documents(root, compiler, header_dir, library_dir, zelk_sim, work, links=LINKS):
    """The C blocks of root's README.md and docs/*.md, each compiled and run on the link cases of
    `links` that apply to it: how many there were, and a list of (document, failure text)."""
    documents = ["README.md"] + sorted(os.path.join("docs", name) for name in
                                       os.listdir(os.path.join(root, "docs"))
                                       if name.endswith(".md"))
    failures, count = [], 0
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
                failures.append((name, "%s does not compile:\n%s" % (where, built)))
                continue
            wrong = run_block(program, zelk_sim, library_dir, setup, text, links)
            if wrong:
                failures.append((name, "%s, %s" % (where, wrong)))
    return count, failures


def run_block(program, zelk_sim, library_dir, setup, block, links):
    """Runs a block's program on each link case of `links` that applies to it, until the first
    failure: that failure's text, with the run's output and error output, or None."""
    for link in links:
        if not link.applies(block):
            continue
        with SimProgram(zelk_sim) as sim:
            for n in range(1, link.runs + 1):
                run = Run(program, sim, library_dir, setup, link)
                wrong = check_run(run, link, block)
                if wrong:
                    which = ", run %d" % n if link.runs > 1 else ""
                    return "link %s%s: %s\n--- output\n%s--- errors\n%s" % (
                        link.name, which, wrong, run.output, run.errors)
    return None


def build(compiler, header_dir, library_dir, source, program):
    """Compiles and links a block's program; the compiler's complaint, or "" when it built."""
    command = [compiler, "-std=c11", "-O0", "-g", "-Wall", "-Wextra", "-Werror",
               "-Wno-unused-variable", "-Wno-unused-but-set-variable"] + SANITIZERS + [
        "-I", header_dir, source, "-o", program, "-L", library_dir, "-l:libzelkscanner.so.0"]
    result = subprocess.run(command, capture_output=True, text=True)
    return "" if result.returncode == 0 else result.stderr


# The self-test's scratch blocks: what each fault is, the faulty block, what its failure must say
# (a regular expression), and the same block with its statuses checked, which must pass.
SELF_TEST = [
    ("a small block that loops over a count a failed get did not write",
     r"""ViInt32 count, i;
char taken[16];
ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_FIFO_COUNT, &count);
for (i = 0; i < count; ++i) taken[i] = 1;
""",
     r"link gone: a sanitizer reported: UndefinedBehaviorSanitizer: .*runtime error: index 16 "
     r"out of bounds",
     r"""ViInt32 count, i;
char taken[16];
if (ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_FIFO_COUNT, &count) >= VI_SUCCESS)
  for (i = 0; i < count && i < 16; ++i) taken[i] = 1;
"""),
    ("a block that copies as many readings as a failed Read did not say",
     r"""ViReal64 values[16], seconds[16], fractions[16], kept[16];
ViInt32 n, n_s, n_f;
ZELKScanner_Read(vi, 5000, -1, 16, values, &n, 16, seconds, &n_s, 16, fractions, &n_f);
memcpy(kept, values, n * sizeof *values);
""",
     r"link gone: a sanitizer reported: .*AddressSanitizer: ",
     r"""ViReal64 values[16], seconds[16], fractions[16], kept[16];
ViInt32 n, n_s, n_f;
if (ZELKScanner_Read(vi, 5000, -1, 16, values, &n, 16, seconds, &n_s, 16, fractions, &n_f) >=
    VI_SUCCESS)
  memcpy(kept, values, n * sizeof *values);
"""),
    ("a block that retries a failing call 300,000 times",
     r"""long tries = 0;
while (ZELKScanner_Initiate(vi) < VI_SUCCESS && ++tries < 300000) {
}
""",
     r"link good, run 1: it used [0-9.]+ s of processor time, more than",
     r"""ViStatus status = VI_SUCCESS;
int tries;
for (tries = 0; tries < 3; ++tries)
  if ((status = ZELKScanner_Initiate(vi)) >= VI_SUCCESS) break;
if (status < VI_SUCCESS) {
  ViChar text[256];
  ZELKScanner_GetError(vi, &status, sizeof text, text);
  printf("not started: %s\n", text);
}
"""),
    ("a block that leaves a failure unread",
     r"""ZELKScanner_Add(vi, "", "3!CH1=NOPE");
""",
     r"link good, run 1: its session holds an error that no status check read: 0xBFFA4001 .*"
     r"0x80024007",
     r"""if (ZELKScanner_Add(vi, "", "3!CH1=NOPE") < VI_SUCCESS) {
  ViChar text[256];
  ViStatus code;
  ZELKScanner_GetError(vi, &code, sizeof text, text);
  printf("refused: %s\n", text);
}
"""),
    ("a block that saves a configuration under a name a run before saved, and scans with it",
     r"""ZELKScanner_Configure(vi, ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS, 10.0, 1e-6);
ZELKScanner_DmmConfigurationSave(vi, "DCV10");
ZELKScanner_Clear(vi);
ZELKScanner_Add(vi, "", "3!CH1=DCV10");
ZELKScanner_Initiate(vi);
ZELKScanner_WaitForScanComplete(vi, 10000);
""",
     r"link good, run 2: its session holds an error that no status check read: 0xBFFA4001 .*"
     r"0x8002806c",
     r"""ViBoolean saved = VI_FALSE;
ViStatus status = ZELKScanner_Configure(vi, ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS, 10.0, 1e-6);
if (status >= VI_SUCCESS) status = ZELKScanner_DmmConfigurationExists(vi, "DCV10", &saved);
if (status >= VI_SUCCESS && saved) status = ZELKScanner_DmmConfigurationDelete(vi, "DCV10");
if (status >= VI_SUCCESS) status = ZELKScanner_DmmConfigurationSave(vi, "DCV10");
if (status < VI_SUCCESS) {
  ViChar text[256];
  ZELKScanner_GetError(vi, &status, sizeof text, text);
  fprintf(stderr, "not saved, so no scan: %s\n", text);
} else {
  ZELKScanner_Clear(vi);
  ZELKScanner_Add(vi, "", "3!CH1=DCV10");
  ZELKScanner_Initiate(vi);
  ZELKScanner_WaitForScanComplete(vi, 10000);
}
"""),
]


def self_test(compiler, header_dir, library_dir, zelk_sim, work):
    """Runs SELF_TEST's blocks as the documents of a scratch tree: what differs from the cases."""
    root = os.path.join(work, "tree")
    os.makedirs(os.path.join(root, "docs"))
    with open(os.path.join(root, "README.md"), "w") as f:
        f.write("# Scratch\n")
    names = {}
    for n, (fault, faulty, _, checked) in enumerate(SELF_TEST):
        for kind, text in (("faulty", faulty), ("checked", checked)):
            names[n, kind] = os.path.join("docs", "case%d-%s.md" % (n, kind))
            with open(os.path.join(root, names[n, kind]), "w") as f:
                f.write("# %s\n\n```c\n%s```\n" % (fault, text))
    links = [link for link in LINKS if link.name != "silent"]
    count, failures = check_documents(root, compiler, header_dir, library_dir, zelk_sim, work,
                                      links)
    wrong = []
    for n, (fault, _, expected, _) in enumerate(SELF_TEST):
        faulty = [text for name, text in failures if name == names[n, "faulty"]]
        checked = [text for name, text in failures if name == names[n, "checked"]]
        if not any(re.search(expected, text) for text in faulty):
            wrong.append("%s: the faulty block did not fail as /%s/: %s" % (
                fault, expected, faulty[0] if faulty else "it passed"))
        if checked:
            wrong.append("%s: the checked block failed: %s" % (fault, checked[0]))
    return count, wrong


def main():
    arguments = sys.argv[1:]
    testing = arguments[:1] == ["--self-test"]
    if testing:
        arguments = arguments[1:]
    if len(arguments) != (4 if testing else 5):
        sys.exit(__doc__.split("\n\n")[1])
    compiler, header_dir, library_dir, zelk_sim = arguments[:4]
    library_dir = os.path.abspath(library_dir)
    with tempfile.TemporaryDirectory(prefix="zelk-blocks-") as work:
        if testing:
            count, wrong = self_test(compiler, header_dir, library_dir, zelk_sim, work)
            if wrong:
                sys.exit("\n\n".join(wrong))
            print("%d scratch blocks: each fault failed the checks, each checked block passed" %
                  count)
            return
        count, failures = check_documents(arguments[4], compiler, header_dir, library_dir,
                                          zelk_sim, work)
    if count == 0:
        sys.exit("the documents hold no C block")
    if failures:
        sys.exit("\n\n".join(text for _, text in failures))
    print("%d C blocks of the documents ran on each link case" % count)


if __name__ == "__main__":
    main()
