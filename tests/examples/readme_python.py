#!/usr/bin/env python3
"""The Python example of README.md, run as a user runs it: the first ```python block, against a
zelk-sim of its own, with the build's libzelkscanner.so.0 on the library path. It must print one
reading per scan step, in step order, with increasing time stamps.

    readme_python.py README ZELK_SIM LIBRARY_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_program import SimProgram  # noqa: E402


def main():
    readme, zelk_sim, library_dir = sys.argv[1:4]
    with open(readme) as f:
        found = re.search(r"^```python\n(.*?)^```", f.read(), re.S | re.M)
    if not found:
        sys.exit("README.md has no python example")
    with tempfile.TemporaryDirectory(prefix="zelk-readme-") as work, SimProgram(zelk_sim) as sim:
        example = os.path.join(work, "example.py")
        with open(example, "w") as f:
            f.write(found.group(1))
        env = dict(os.environ, LD_LIBRARY_PATH=library_dir)
        # Twice: a second run on the same instrument finds its DMM configuration saved already.
        for _ in range(2):
            result = subprocess.run([sys.executable, example, sim.address], env=env,
                                    capture_output=True, text=True, timeout=60)
            if result.returncode != 0:
                sys.exit("the example failed:\n%s%s" % (result.stdout, result.stderr))
            readings = re.findall(r"^step (\d+): (\S+) V at (\d+) s \+ (0\.\d+)$", result.stdout,
                                  re.M)
            steps = [int(r[0]) for r in readings]
            values = [float(r[1]) for r in readings]
            stamps = [int(r[2]) + float(r[3]) for r in readings]
            # The simulated DMM reads 30016 + n for channel n of the multiplexer in slot 3.
            if steps != [0, 1, 2] or values != [30017, 30018, 30019] or stamps != sorted(stamps):
                sys.exit("unexpected readings:\n" + result.stdout)
    print("the README's Python example ran")


if __name__ == "__main__":
    main()
