"""What the tests that run a document's tables share: its tables read as cells, the calls a cell
writes out with their statuses, and the build's libzelkscanner.so.0 through ctypes, with the
attributes named as the header names them.

    driver = Driver(LIBRARY_DIR, HEADER)
    for option_string, result in table(document, "## Examples"):
        ...
"""
import ctypes
import os
import re
import sys

ATTRIBUTE = "ZELKSCANNER_ATTR_"  # what the header's attribute names begin with
# The C type of each attribute type the header names.
C_TYPES = {"ViInt32": ctypes.c_int32, "ViReal64": ctypes.c_double, "ViBoolean": ctypes.c_uint16}


def table(document, heading):
    """The rows of the first table after `heading`, each a list of its cells (an escaped "|" is
    the character)."""
    return rows_of(document, heading)[1:]


def columns(document, heading):
    """The cells of the header row of the first table after `heading`."""
    return rows_of(document, heading)[0]


def rows_of(document, heading):
    """Every row of the first table after `heading`, its header row first."""
    lines = document.split("\n" + heading + "\n", 1)[1].split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("|"))
    rows = []
    for line in lines[start:]:
        if not line.startswith("|"):
            break
        cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", line)[1:-1]]
        if not set("".join(cells)) <= set("-"):
            rows.append(cells)
    return rows


def quoted(cell):
    """The backquoted texts of a cell, `""` being the empty text."""
    return ["" if t == '""' else t for t in re.findall(r"`([^`]*)`", cell)]


def calls(cell):
    """The calls of a cell written as "`ZELKScanner_Name(vi, ...)` STATUS", the status 0 or a code,
    optionally followed by the error's text in double quotes: (call, status, text or None)."""
    return [(call, int(status, 16), text if quote else None) for call, status, quote, text in
            re.findall(r'`(ZELKScanner_[^`]*)` (0x[0-9A-F]{8}|0)\b( "([^"]*)")?', cell)]


class Driver:
    def __init__(self, library_dir, header):
        self.lib = ctypes.CDLL(os.path.join(library_dir, "libzelkscanner.so.0"))
        with open(header) as f:
            text = f.read()
        # "/* ... (ViInt32, read-write) */ #define ZELKSCANNER_ATTR_NAME id"
        self.attributes = {m.group(2): (m.group(1), int(m.group(3))) for m in re.finditer(
            r"\((Vi\w+),\s[^)]*\) \*/\n#define ZELKSCANNER_ATTR_(\w+) (\d+)\n", text)}

    def error(self, vi):
        code, text = ctypes.c_int32(), ctypes.create_string_buffer(4096)
        self.lib.ZELKScanner_GetError(vi, ctypes.byref(code), len(text), text)
        return text.value.decode()

    def init(self, resource, options="", reset=True):
        """ZELKScanner_InitWithOptions with IdQuery, and Reset unless `reset` is false: its status
        and the session."""
        session = ctypes.c_uint32()
        status = self.lib.ZELKScanner_InitWithOptions(resource.encode(), 1, int(reset),
                                                      options.encode(), ctypes.byref(session))
        return status, session.value

    def open(self, address, options=""):
        status, session = self.init("TCPIP::%s::INSTR" % address, options)
        if status != 0:
            sys.exit("opening %s with %r failed: %s" % (address, options, self.error(0)))
        return session

    def call(self, vi, text):
        """Makes the call written as `ZELKScanner_Name(vi, ...)`, its arguments being vi (the
        session), texts in double quotes, ZELKSCANNER_ATTR_* names (the attribute's id), VI_TRUE,
        VI_FALSE and whole numbers; its status."""
        name, arguments = re.fullmatch(r"(ZELKScanner_\w+)\((.*)\)", text.strip()).groups()
        values = []
        for argument in re.findall(r'"[^"]*"|[^,\s][^,]*', arguments):
            argument = argument.strip()
            if argument == "vi":
                values.append(ctypes.c_uint32(vi))
            elif argument.startswith('"'):
                values.append(argument[1:-1].encode())
            elif argument.startswith(ATTRIBUTE):
                values.append(ctypes.c_uint32(self.attributes[argument[len(ATTRIBUTE):]][1]))
            elif argument in ("VI_TRUE", "VI_FALSE"):
                values.append(ctypes.c_uint16(argument == "VI_TRUE"))
            else:
                values.append(ctypes.c_int32(int(argument)))
        return getattr(self.lib, name)(*values)

    def make_calls(self, vi, cell, what):
        """Makes the calls of a cell (`calls`) in turn; what differs from the cell, each a text
        that begins with `what`."""
        differ = []
        for call, status, text in calls(cell):
            got = self.call(vi, call) & 0xFFFFFFFF
            error = self.error(vi) if got != 0 else ""
            if got != status or (text is not None and text not in error):
                differ.append("%s: %s gave 0x%08X %r, not 0x%08X %r" % (what, call, got, error,
                                                                       status, text))
        return differ

    def check(self, vi, status, what):
        if status < 0:
            sys.exit("%s failed: %s" % (what, self.error(vi)))

    def attribute(self, vi, name, value=None):
        """Reads the attribute, or writes `value` (a text) to it; the value it had or was given (a
        ViBoolean as 0 or 1)."""
        kind, id_ = self.attributes[name]
        if kind == "ViString":
            if value is None:
                text = ctypes.create_string_buffer(4096)
                self.check(vi, self.lib.ZELKScanner_GetAttributeViString(
                    vi, b"", id_, len(text), text), "reading " + name)
                return text.value.decode()
            self.check(vi, self.lib.ZELKScanner_SetAttributeViString(
                vi, b"", id_, value.encode()), "writing " + name)
            return value
        c_type = C_TYPES[kind]
        if value is None:
            out = c_type()
            self.check(vi, getattr(self.lib, "ZELKScanner_GetAttribute" + kind)(
                vi, b"", id_, ctypes.byref(out)), "reading " + name)
            return out.value
        self.check(vi, getattr(self.lib, "ZELKScanner_SetAttribute" + kind)(
            vi, b"", id_, c_type(type(c_type().value)(value))), "writing " + name)
        return value
