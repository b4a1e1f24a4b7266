#!/usr/bin/env python3
"""The error queue's table of docs/errors.md run as it reads, against a zelk-sim of its own,
through the build's libzelkscanner.so.0: each row opens a session with its option string (IdQuery
and Reset), makes its calls, each giving the status written after it, and then
ZELKScanner_error_query gives, call after call, each code and message of the row ("the same": the
row before's cell).

    errors_tables.py ERRORS_MD HEADER ZELK_SIM LIBRARY_DIR
"""
import ctypes
import os
import re
import sys

from doc_tables import Driver, quoted, table

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_program import SimProgram  # noqa: E402

failures = []


def run_row(driver, address, options, calls, answers):
    got, vi = driver.init("TCPIP::%s::INSTR" % address, options)
    if got != 0:
        failures.append("%r: not opened: %s" % (options, driver.error(0)))
        return
    try:
        failures.extend(driver.make_calls(vi, calls, repr(options)))
        for code, message in re.findall(r'(0x[0-9A-F]{8}|\b0) "([^"]*)"', answers):
            got_code, text = ctypes.c_int32(), ctypes.create_string_buffer(1024)
            got = driver.lib.ZELKScanner_error_query(vi, ctypes.byref(got_code), text)
            if got != 0 or got_code.value & 0xFFFFFFFF != int(code, 16) or \
                    text.value.decode() != message:
                failures.append("%r: the error query gave 0x%08X, 0x%08X %r, not %s %r" % (
                    options, got & 0xFFFFFFFF, got_code.value & 0xFFFFFFFF, text.value.decode(),
                    code, message))
    finally:
        driver.lib.ZELKScanner_close(vi)


def main():
    document_path, header, zelk_sim, library_dir = sys.argv[1:5]
    with open(document_path) as f:
        document = f.read()
    rows = table(document, "## The error queue")
    if not rows:
        sys.exit("errors.md: the error queue's table is missing")
    driver = Driver(library_dir, header)
    previous = None
    with SimProgram(zelk_sim) as sim:
        for cells in rows:
            cells = [p if c == "the same" else c for c, p in zip(cells, previous or cells)]
            run_row(driver, sim.address, quoted(cells[0])[0], cells[1], cells[2])
            previous = cells
    if failures:
        sys.exit("docs/errors.md says otherwise:\n" + "\n".join(failures))
    print("%d rows of the error queue ran as documented" % len(rows))


if __name__ == "__main__":
    main()
