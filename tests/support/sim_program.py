"""The zelk-sim program for the tests written in Python: started on the first free loopback
address (the program refuses one it cannot bind), ready once it says it listens, stopped with
SIGTERM. It can be frozen (SIGSTOP), as a mainframe that stops answering without closing its
connections, and thawed (SIGCONT); stop() thaws it first.

    with SimProgram("build/bin/zelk-sim") as sim:
        run_client("TCPIP::%s::INSTR" % sim.address)
"""
import os
import select
import signal
import subprocess
import time


class SimProgram:
    def __init__(self, program, args=()):
        start = os.getpid() % 50000
        for n in range(start, start + 200):
            address = "127.%d.%d.%d" % (1 + n // 65536 % 254, n // 250 % 256, 2 + n % 250)
            self.process = subprocess.Popen([program, "--address", address] + list(args),
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if self.read_line(20) == "listening on %s:7117" % address:
                self.address = address
                return
            self.stop()
        raise RuntimeError("zelk-sim found no free loopback address")

    def read_line(self, seconds):
        """One line of the program's output, waiting up to `seconds` for it; "" when none came."""
        ready, _, _ = select.select([self.process.stdout], [], [], seconds)
        return self.process.stdout.readline().decode().rstrip("\n") if ready else ""

    def freeze(self):
        """Stops the program with SIGSTOP; returns once every thread of it has stopped, so that none
        answers a request after this (up to 20 s)."""
        self.process.send_signal(signal.SIGSTOP)
        tasks = "/proc/%d/task" % self.process.pid
        end = time.monotonic() + 20
        while time.monotonic() < end:
            states = []
            for task in os.listdir(tasks):
                try:
                    with open(os.path.join(tasks, task, "stat")) as f:
                        states.append(f.read().rsplit(")", 1)[1].split()[0])
                except FileNotFoundError:
                    continue  # a thread that ended
            if all(state in "tT" for state in states):
                return
            time.sleep(0.001)
        raise RuntimeError("zelk-sim did not stop")

    def thaw(self):
        """Lets a frozen program go on (SIGCONT)."""
        self.process.send_signal(signal.SIGCONT)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)  # a frozen program takes no SIGTERM
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(20)
        self.process.stdout.close()
        self.process.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
