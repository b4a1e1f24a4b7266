#!/usr/bin/env python3
"""The tables of docs/scan-lists.md run as they read, against zelk-sims of its own, through the
build's libzelkscanner.so.0:

- every session that can or cannot scan: opened with its option string and Reset, with the list
  of the table's paragraph written, its calls give each the status and text written after it,
  on a mainframe that the earlier sessions reset ("then another session opened with Reset
  `VI_TRUE`": one is, and closed, between the calls before and after);
- every worked example: its list, with the attribute it names set for it, gives those readings
  (values as printed, *v* any value, time stamps to the digits printed);
- every mistake: each entry added in its phase, written as the list text, or a call made as
  written, gives that status and text, at ZELKScanner_Initiate where the row says so; a row that
  names a session of two mainframes opens the default mainframe with the one it names from
  MAINFRAMES (examples/mainframes/);
- what a running scan reports: the list of the table's paragraph, with the attributes it names set
  for it, reads as each row shows once the call of the row (the one before where the row names
  none) has been made, every attribute of the header row read until it does.

    scan_lists_tables.py SCAN_LISTS_MD HEADER ZELK_SIM LIBRARY_DIR MAINFRAMES
"""
import ctypes
import os
import re
import sys
import time

from doc_tables import ATTRIBUTE, Driver, columns, quoted, table

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_program import SimProgram  # noqa: E402

CONFIGURATION = b"DCV10"  # DC volts on the 10 V range, as the examples say
# Where a session's calls go on after another session has opened and reset the mainframe.
OTHER_RESET = "then another session opened with Reset `VI_TRUE`"
failures = []


class ScanDriver(Driver):
    """The driver with the scan-list operations the tables use."""

    def write_list(self, vi, text):
        return self.lib.ZELKScanner_SetAttributeViString(
            vi, b"", self.attributes["LIST"][1], text.encode())

    def read_list(self, vi):
        return self.attribute(vi, "LIST")

    def scan(self, vi, text):
        """The readings of one run of the list: (value, stamp) in time order."""
        self.check(vi, self.write_list(vi, text), "writing the list %r" % text)
        self.check(vi, self.lib.ZELKScanner_Initiate(vi), "starting %r" % text)
        self.check(vi, self.lib.ZELKScanner_WaitForScanComplete(vi, 20000), "waiting for %r" % text)
        size = 256
        values, seconds, fractions = [(ctypes.c_double * size)() for _ in range(3)]
        counts = [ctypes.c_int32() for _ in range(3)]
        self.check(vi, self.lib.ZELKScanner_Read(
            vi, 5000, -1, size, values, ctypes.byref(counts[0]), size, seconds,
            ctypes.byref(counts[1]), size, fractions, ctypes.byref(counts[2])), "reading %r" % text)
        return [(values[i], seconds[i] + fractions[i]) for i in range(counts[0].value)]


def run_sessions(driver, address, document, rows):
    heading = "## A session that can scan"
    paragraph = document.split("\n" + heading + "\n", 1)[1].split("\n|", 1)[0]
    text = re.search(r"With the list `([^`]*)`", paragraph).group(1)
    for opened, made in rows:
        options, reset = quoted(opened)[0], "Reset `VI_FALSE`" not in opened
        got, vi = driver.init("TCPIP::%s::INSTR" % address, options, reset)
        if got != 0:
            failures.append("%s: not opened: %s" % (opened, driver.error(0)))
            continue
        try:
            driver.check(vi, driver.write_list(vi, text), "writing the list %r" % text)
            for i, calls in enumerate(made.split(OTHER_RESET)):
                if i > 0:
                    other = driver.open(address)
                    driver.lib.ZELKScanner_close(other)
                failures.extend(driver.make_calls(vi, calls, opened))
        finally:
            driver.lib.ZELKScanner_close(vi)


def run_example(driver, vi, cells):
    lists, readings = cells
    texts = quoted(lists)
    settings = re.findall(r"with `ZELKSCANNER_ATTR_(\w+)` (\S+)", lists)
    before = [(name, driver.attribute(vi, name)) for name, _ in settings]
    for name, value in settings:
        driver.attribute(vi, name, value)
    try:
        got = driver.scan(vi, texts[0])
    finally:
        for name, value in before:
            driver.attribute(vi, name, str(value))
    expected = re.findall(r"(\d+|\*v\*) at (\d+\.(\d+)) s", readings)
    if len(got) != len(expected):
        failures.append("%s: %d readings, not %d: %s" % (lists, len(got), len(expected), got))
        return
    for (value, stamp), (printed, printed_stamp, digits) in zip(got, expected):
        if (printed != "*v*" and value != float(printed)) or \
                "%.*f" % (len(digits), stamp) != printed_stamp:
            failures.append("%s: %s at %.9f s, not %s at %s s" % (lists, value, stamp, printed,
                                                                 printed_stamp))


def text_pattern(text):
    """A quoted text of the table as a pattern: "..." stands for any text."""
    return ".*".join(re.escape(part) for part in text.split("..."))


def run_mistake(driver, vi, zelk_sim, address, mainframes, cells, previous):
    entry, outcome = cells
    if outcome == "the same":
        outcome = previous
    status = int(re.match(r"(0x[0-9A-F]{8})", outcome).group(1), 16)
    texts = [text_pattern(t) for t in re.findall(r'"([^"]*)"', outcome)]
    at_initiate = "at `ZELKScanner_Initiate`" in outcome
    session = re.search(r" in a session opened with `([^`]*)`", entry)
    pair = re.search(r" in a session of two mainframes, the second `([^`]*)`", entry)
    if session:
        entry = entry.replace(session.group(0), "")
        vi = driver.open(address, session.group(1))
    elif pair:
        entry = entry.replace(pair.group(0), "")
        second = SimProgram(zelk_sim, ["--config", os.path.join(mainframes, pair.group(1))])
    try:
        if pair:
            got, vi = driver.init("TCPIP::%s::INSTR,TCPIP::%s::INSTR" % (address, second.address))
            driver.check(0, got, "opening the two mainframes")
        for text in quoted(entry):
            if text.startswith("ZELKScanner_"):
                what, got = text, driver.call(vi, text)
            elif entry.startswith("list text"):
                what, got = "list text %r" % text, driver.write_list(vi, text)
                if got < 0 and driver.read_list(vi) != "":
                    failures.append("%s: the list is not left empty" % what)
            else:
                setup = "in the setup phase" in entry or "->" in text or text.startswith("~")
                what = "%s in the %s phase" % (text, "setup" if setup else "sweep")
                driver.check(vi, driver.lib.ZELKScanner_Clear(vi), "clearing the list")
                got = driver.lib.ZELKScanner_Add(vi, *(
                    (text.encode(), b"") if setup else (b"", text.encode())))
                if at_initiate:
                    if got != 0:
                        failures.append("%s: refused when added: %s" % (what, driver.error(vi)))
                        continue
                    got = driver.lib.ZELKScanner_Initiate(vi)
                    if got == 0:
                        driver.lib.ZELKScanner_Abort(vi)
            error = driver.error(vi) if got != 0 else ""
            if got & 0xFFFFFFFF != status or not all(re.search(t, error) for t in texts):
                failures.append("%s: 0x%08X %r, not %s" % (what, got & 0xFFFFFFFF, error, outcome))
    finally:
        if session or pair:
            driver.lib.ZELKScanner_close(vi)
        if pair:
            second.stop()
    return outcome


def expected_reading(cell, before):
    """What a cell of the running scan's table says the attribute reads: (status, value or error
    texts); "the same" is the cell before it."""
    if cell == "the same":
        return before
    if cell.isdigit():
        return 0, int(cell)
    return int(re.search(r"0x[0-9A-F]{8}", cell).group(0), 16), re.findall(r'"([^"]*)"', cell)


def read_reading(driver, vi, name):
    """The attribute's (status, value or error text)."""
    value = ctypes.c_int32()
    got = driver.lib.ZELKScanner_GetAttributeViInt32(vi, b"", driver.attributes[name][1],
                                                     ctypes.byref(value))
    return (0, value.value) if got == 0 else (got & 0xFFFFFFFF, driver.error(vi))


def matches(got, expected):
    status, value = expected
    if got[0] != status:
        return False
    return got[1] == value if status == 0 else all(t in got[1] for t in value)


def run_reports(driver, vi, document, rows):
    heading = "### What a running scan reports"
    paragraph = document.split("\n" + heading + "\n", 1)[1].split("\n|", 1)[0]
    sentence = paragraph[paragraph.index("The list "):]
    names = [quoted(cell)[0][len(ATTRIBUTE):] for cell in columns(document, heading)[1:]]
    settings = re.findall(r'`%s(\w+)` (\d+|"[^"]*")' % ATTRIBUTE, sentence)
    before = [(name, driver.attribute(vi, name)) for name, _ in settings]
    for name, value in settings:
        driver.attribute(vi, name, value.strip('"'))
    try:
        driver.check(vi, driver.write_list(vi, quoted(sentence)[0]), "writing the list")
        function = None
        for cells in rows:
            function = (quoted(cells[0]) or [function])[0]
            driver.check(vi, driver.call(vi, function + "(vi)"), function)
            expected = []
            for cell in cells[1:]:
                expected.append(expected_reading(cell, expected[-1] if expected else None))
            deadline = time.monotonic() + 20
            while True:
                got = [read_reading(driver, vi, name) for name in names]
                if all(matches(g, e) for g, e in zip(got, expected)):
                    break
                if time.monotonic() > deadline:
                    failures.append("after %s: %s read %s, not %s" % (cells[0], names, got,
                                                                    cells[1:]))
                    break
                time.sleep(0.01)
    finally:
        driver.lib.ZELKScanner_Abort(vi)
        for name, value in before:
            driver.attribute(vi, name, str(value))


def main():
    document_path, header, zelk_sim, library_dir, mainframes = sys.argv[1:6]
    with open(document_path) as f:
        document = f.read()
    sessions = table(document, "## A session that can scan")
    examples = table(document, "### Worked examples")
    mistakes = table(document, "### Mistakes and what they give")
    reports = table(document, "### What a running scan reports")
    if not sessions or not examples or not mistakes or not reports:
        sys.exit("scan-lists.md: a table is missing")
    driver = ScanDriver(library_dir, header)
    with SimProgram(zelk_sim) as sim:
        vi = driver.open(sim.address)
        driver.check(vi, driver.lib.ZELKScanner_Configure(vi, 1, ctypes.c_double(10.0),
                                                          ctypes.c_double(1e-6)), "configuring")
        driver.check(vi, driver.lib.ZELKScanner_DmmConfigurationSave(vi, CONFIGURATION), "saving")
        for cells in examples:
            run_example(driver, vi, cells)
        run_reports(driver, vi, document, reports)
        previous = ""
        for cells in mistakes:
            previous = run_mistake(driver, vi, zelk_sim, sim.address, mainframes, cells, previous)
        driver.lib.ZELKScanner_close(vi)
        # Last: a session opened without Reset keeps the others from scanning until a reset.
        run_sessions(driver, sim.address, document, sessions)
    if failures:
        sys.exit("docs/scan-lists.md says otherwise:\n" + "\n".join(failures))
    print("%d sessions, %d worked examples, %d mistakes and %d reports of a running scan ran as "
          "documented" % (len(sessions), len(examples), len(mistakes), len(reports)))


if __name__ == "__main__":
    main()
