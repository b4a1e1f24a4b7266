#!/usr/bin/env python3
"""ZELKScanner.h compiles warning-free as every C and C++ standard, alone and beside a visatype.h
included before or after it: one found on the include path (which the header then uses itself)
and one that is not (the header's own types, which VISA's must then redeclare identically). And
every attribute and function in it is described, not just named after its COM member.

    header_check.py CC CXX HEADER_DIR VISA_DIR

VISA_DIR holds the stand-in visatype.h. Each case is compiled with -fsyntax-only.
"""
import os
import re
import subprocess
import sys
import tempfile

C = ["c89", "c99", "c11", "c17", "c2x"]
CXX = ["c++98", "c++11", "c++17", "c++20"]
# A typedef may be repeated with the same type only from C11 on (and in C++).
REPEATABLE = ["c11", "c17", "c2x"] + CXX

# Uses the types and constants the way a VISA program does, through both headers' names.
BODY = """
static ViStatus (*close_session)(ViSession) = ZELKScanner_close;
int main(void) {
  ViSession vi = VI_NULL;
  ViStatus status = VI_SUCCESS;
  ViBoolean flag = VI_TRUE;
  ViChar text[256];
  ViInt32 code = 0;
  ViReal64 value = 0.5;
  if (flag == VI_FALSE || status == VI_ERROR) return 1;
  text[0] = '\\0';
  (void)close_session;
  return (int)(vi + (ViSession)code + (ViSession)value + (ViSession)text[0]);
}
"""


def compile_case(compiler, standard, includes, flags, work):
    language = "c++" if "++" in standard else "c"
    source = os.path.join(work, "case." + ("cpp" if language == "c++" else "c"))
    with open(source, "w") as f:
        f.write("".join("#include %s\n" % i for i in includes) + BODY)
    command = [compiler, "-x", language, "-std=" + standard, "-Wall", "-Wextra", "-pedantic",
               "-Werror", "-fsyntax-only"] + flags + [source]
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode == 0, result.stderr


def undescribed(header_dir):
    """The attributes and functions whose comment only names the COM member behind them."""
    with open(os.path.join(header_dir, "ZELKScanner.h")) as f:
        text = f.read()
    found = []
    for comment, name in re.findall(r"/\* ((?:[^*]|\*(?!/))*)\*/\n(?:#define ZELKSCANNER_ATTR_|ViStatus )"
                                    r"(\w+)", text):
        if re.search(r"^\w+ of I\w+ \(|Calls I\w+::", comment):
            found.append(name)
    return found


def main():
    cc, cxx, header_dir, visa_dir = sys.argv[1:5]
    stand_in = '"%s"' % os.path.join(os.path.abspath(visa_dir), "visatype.h")
    on_path = ["-I" + header_dir, "-I" + visa_dir]
    off_path = ["-I" + header_dir]
    cases = []
    for standard in C + CXX:
        cases += [
            ("alone", standard, ["<ZELKScanner.h>"], off_path),
            ("visatype.h on the path, before", standard, ["<visatype.h>", "<ZELKScanner.h>"],
             on_path),
            ("visatype.h on the path, after", standard, ["<ZELKScanner.h>", "<visatype.h>"],
             on_path),
            ("visatype.h off the path, before", standard, [stand_in, "<ZELKScanner.h>"],
             off_path),
        ]
        if standard in REPEATABLE:
            cases.append(("visatype.h off the path, after", standard,
                          ["<ZELKScanner.h>", stand_in], off_path))
    failures = ["not described: " + name for name in undescribed(header_dir)]
    with tempfile.TemporaryDirectory(prefix="zelk-header-") as work:
        for what, standard, includes, flags in cases:
            compiler = cxx if "++" in standard else cc
            ok, errors = compile_case(compiler, standard, includes, flags, work)
            if not ok:
                failures.append("%s as %s:\n%s" % (what, standard, errors))
    if failures:
        sys.exit("\n".join(failures))
    print("%d cases compiled" % len(cases))


if __name__ == "__main__":
    main()
