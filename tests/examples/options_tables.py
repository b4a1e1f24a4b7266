#!/usr/bin/env python3
"""The tables of docs/options.md run as they read, against zelk-sims of its own, through the
build's libzelkscanner.so.0, each session opened with IdQuery and Reset as the page opens it:

- every resource string of its table, with the empty option string: one that opens something
  reads back as ZELKSCANNER_ATTR_IO_RESOURCE_DESCRIPTOR and numbers the slots of its mainframes
  from 100 x the mainframe's place in the list; one that opens nothing gives its row's status and
  text;
- every option string of the examples: a failure gives its row's status and the texts in quotes;
  a success gives the readings of the attributes its row names, and the files it names are written
  (a log appended to keeps what it held, and has lines as the LogFile key's row shows them, the
  first for a call, the others whole; a trace is XML that records the session's Close); a row that
  says so prints nothing on the standard output, or writes the same log lines, dates aside, as a
  session opened with the log file alone;
- every refusal the page writes as "`option string` gives [status] "text"", in its prose and in
  the DriverSetup keys' table, the status being the last one written before it in its paragraph or
  row when the sentence gives none.

    options_tables.py OPTIONS_MD HEADER ZELK_SIM LIBRARY_DIR SECOND_MAINFRAME
"""
import ctypes
import os
import re
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

from doc_tables import Driver, quoted, table

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_program import SimProgram  # noqa: E402

ADDRESS = re.compile(r"\b\d+\.\d+\.\d+\.\d+\b")
DATE = re.compile(r"\b\w{3} \w{3} +\d+ \d\d:\d\d:\d\d \d{4}\b")  # a log line's date
LIBC = ctypes.CDLL(None)
BEFORE = "a line written before the session\n"  # what a log appended to holds already
failures = []


def statuses(text):
    """The status codes written in a text, outside its double-quoted texts."""
    return [int(s, 16) for s in re.findall(r"\b0x[0-9A-F]{8}\b", re.sub(r'"[^"]*"', "", text))]


def outcome(what, got, error, status, texts):
    """Records a failure unless the driver gave `status` (None: the page gives none) and an error
    text holding each of `texts`."""
    if status is None:
        failures.append("%s: the page gives no status" % what)
    elif got & 0xFFFFFFFF != status or not all(t in error for t in texts):
        failures.append("%s: 0x%08X %r, not 0x%08X %s" % (what, got & 0xFFFFFFFF, error, status,
                                                          texts))


def close(driver, got, vi):
    if got >= 0 and vi:
        driver.lib.ZELKScanner_close(vi)


def run_resource(driver, sims, cells):
    """The page's addresses name no simulator: each resource string is opened with the addresses of
    the test's own, the first address written in it standing for the first simulator and the
    second for the second."""
    written, opens = cells
    for text in quoted(written):
        addresses = list(dict.fromkeys(ADDRESS.findall(text)))
        resource = ADDRESS.sub(lambda m: sims[addresses.index(m.group(0))].address, text)
        got, vi = driver.init(resource)
        error = driver.error(0) if got != 0 else ""
        if opens.startswith("nothing"):
            outcome(resource, got, error, (statuses(opens) + [None])[0],
                    re.findall(r'"([^"]*)"', opens))
        elif got != 0:
            failures.append("%s: 0x%08X %r, not opened" % (resource, got & 0xFFFFFFFF, error))
        else:
            read = driver.attribute(vi, "IO_RESOURCE_DESCRIPTOR")
            slots = [int(n) for n in
                     re.findall(r"\((\d+)\) ", driver.attribute(vi, "INSTRUMENT_MODEL"))]
            # Slot n of the mainframe in place p is numbered 100 p + n; the row may say where the
            # second mainframe's numbers start ("numbered from 101 on").
            mainframes = len(resource.split(","))
            start = re.search(r"numbered from (\d+) on", opens)
            later = [n for n in slots if n > 100]
            if read != resource or {n // 100 for n in slots} != set(range(mainframes)) or (
                    start and min(later, default=0) < int(start.group(1))):
                failures.append("%s: reads back as %r, slots %s" % (resource, read, slots))
        close(driver, got, vi)


def log_lines(document):
    """The log lines the LogFile key's row shows: the first as a pattern, <date> standing for a
    date (no blank at its ends), and the others as they stand."""
    row = next(cells for cells in table(document, "## DriverSetup keys") if cells[0] == "`LogFile`")
    lines = re.findall(r'"([^"]*)"', row[2])
    return r"\S.*\S".join(re.escape(part) for part in lines[0].split("<date>")), lines[1:]


def undated(path):
    with open(path) as f:
        return [DATE.sub("<date>", line) for line in f.read().splitlines()]


def printed(action):
    """What `action` printed on the standard output, the C library's buffers included."""
    sys.stdout.flush()
    with tempfile.TemporaryFile() as capture:
        saved = os.dup(1)
        os.dup2(capture.fileno(), 1)
        try:
            action()
        finally:
            LIBC.fflush(None)
            os.dup2(saved, 1)
            os.close(saved)
        capture.seek(0)
        return capture.read().decode(errors="replace")


def named_file(options, key):
    """The file name the option string gives the DriverSetup key, or None."""
    found = re.search(key + r"=([^,]+)", options)
    return found.group(1).strip() if found else None


def check_files(options, result, log_line):
    log, trace = named_file(options, "LogFile"), named_file(options, "TraceName")
    missing = [name for name in (log, trace) if name and not os.path.exists(name)]
    if missing:
        failures.append("%r: %s not written" % (options, missing))
        return
    if log:
        with open(log) as f:
            text = f.read()
        if "appended to" in result:
            if not text.startswith(BEFORE):
                failures.append("%r: the log's earlier text is gone" % options)
            text = text[len(BEFORE):]
        pattern, whole = log_line
        if not any(re.match(pattern, line) for line in text.splitlines()):
            failures.append("%r: no log line matches %r:\n%s" % (options, pattern, text[:500]))
        for line in whole:
            if line not in text.splitlines():
                failures.append("%r: the log lacks the line %r" % (options, line))
    if trace:
        methods = ElementTree.parse(trace).getroot().findall("Method")
        if "Close" not in [m.get("Name") for m in methods]:
            failures.append("%r: the trace has no Close: %s" % (options, methods))


def run_example(driver, sim, folder, cells, log_line):
    """The page's file names under /tmp are names in the test's own folder instead, in the option
    string and in the result alike."""
    written, result = [cell.replace("/tmp/", folder + "/") for cell in cells]
    options = quoted(written)[0]
    log = named_file(options, "LogFile")
    if log and "appended to" in result:
        with open(log, "w") as f:
            f.write(BEFORE)
    fails = result.startswith("fails")
    opened = []

    def run():
        got, vi = driver.init("TCPIP::%s::INSTR" % sim.address, options)
        error = driver.error(0) if got != 0 else ""
        if fails:
            outcome(repr(options), got, error, (statuses(result) + [None])[0],
                    re.findall(r'"([^"]*)"', result))
        elif got != 0:
            failures.append("%r: 0x%08X %r, not opened" % (options, got & 0xFFFFFFFF, error))
        else:
            for name, value in re.findall(r'`ZELKSCANNER_ATTR_(\w+)` reads ("[^"]*"|true|false)',
                                          result):
                read = driver.attribute(vi, name)
                if read != {"true": 1, "false": 0}.get(value, value[1:-1]):
                    failures.append("%r: %s reads %r, not %s" % (options, name, read, value))
        close(driver, got, vi)
        opened.append(got == 0)

    output = printed(run)
    if "nothing is printed" in result and output:
        failures.append("%r printed %r" % (options, output[:500]))
    if opened[0] and not fails:
        check_files(options, result, log_line)
    if opened[0] and "the same lines as at the default level" in result:
        default = os.path.join(folder, "default-level.log")
        got, vi = driver.init("TCPIP::%s::INSTR" % sim.address, "DriverSetup=LogFile=" + default)
        close(driver, got, vi)
        if undated(log) != undated(default):
            failures.append("%r: the log's lines differ from those at the default level" % options)


def refusals(document):
    """(option string, status, text) of each "`option string` gives [status] "text"" of the page."""
    passages = []
    for paragraph in document.split("\n\n"):
        lines = paragraph.split("\n")
        passages += lines if lines[0].startswith("|") else [paragraph]
    found = []
    for passage in passages:
        for m in re.finditer(r'`([^`]*)`\s+gives\s+(?:(0x[0-9A-F]{8})\s+)?"([^"]*)"', passage):
            status = int(m.group(2), 16) if m.group(2) else \
                ([None] + statuses(passage[:m.start()]))[-1]
            found.append((m.group(1), status, m.group(3)))
    return found


def main():
    document_path, header, zelk_sim, library_dir, second_mainframe = sys.argv[1:6]
    with open(document_path) as f:
        document = f.read()
    resources = table(document, "## The resource string")
    examples = table(document, "## Examples")
    refused = refusals(document)
    if not resources or not examples or not refused:
        sys.exit("options.md: a table or the refusals are missing")
    driver = Driver(library_dir, header)
    # The second mainframe has no DMM: a second default mainframe would bring a second one, which
    # one scanner cannot use.
    with tempfile.TemporaryDirectory(prefix="zelk-options-") as folder, \
            SimProgram(zelk_sim) as sim, \
            SimProgram(zelk_sim, ["--config", second_mainframe]) as second:
        start = os.getcwd()
        os.chdir(folder)  # a file name without a folder is made here
        try:
            for cells in resources:
                run_resource(driver, [sim, second], cells)
            log_line = log_lines(document)
            for cells in examples:
                run_example(driver, sim, folder, cells, log_line)
            for options, status, text in refused:
                got, vi = driver.init("TCPIP::%s::INSTR" % sim.address, options)
                outcome(repr(options), got, driver.error(0) if got != 0 else "", status,
                        [text])
                close(driver, got, vi)
        finally:
            os.chdir(start)
    if failures:
        sys.exit("docs/options.md says otherwise:\n" + "\n".join(failures))
    print("%d resource strings, %d examples and %d refusals ran as documented" %
          (len(resources), len(examples), len(refused)))


if __name__ == "__main__":
    main()
