#!/usr/bin/env python3
"""A quit asked at any moment of the program's start ends it promptly.

  quit_at_start_test.py <velutrin executable>

Starts the real program again and again, each time with a data folder of its
own whose settings file makes it a later run without the speech model (so
the voice prompt is asked for, as at every such user's start), and asks it to
quit at one moment of its start: a later launch's --quit-app the moment the
instance has claimed the session (before the application exists, so the
request waits for it), or --quit-app or SIGTERM once set-up has begun, once
the keyboard hook is in and once the hotkeys are registered. Each moment is
an event the program reports, never a fixed time. Every time the program
must end with 0 within the limit below of the quit being handed over, having
given no waiting question up on the way.
"""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = sys.argv[1]
# From the quit's hand-over to the end of the process: the bound the program
# keeps for any quit. A quiet machine ends in a few hundred milliseconds (two
# busy cores: under 0.6 s); a quit that waited for a start-up load took
# seconds. The margin is for machines whose every core is taken by other work.
QUIT_LIMIT_S = 2.0
# Bounds only a failing run (the program starts slowly under the sanitizers).
START_LIMIT_S = 60.0


class Instance:
    """The program started once, its standard output and error read line by line."""

    def __init__(self, work, env):
        self.lines = []
        self.changed = threading.Condition()
        self.readers_left = 2
        data = os.path.join(work, "runtime")
        os.makedirs(data)
        with open(os.path.join(data, "Velutrin.ini"), "w") as settings:
            settings.write("{}")
        self.process = subprocess.Popen([PROGRAM, "--runtime-dir=" + data], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        for stream in (self.process.stdout, self.process.stderr):
            threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            with self.changed:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.readers_left -= 1
            self.changed.notify_all()

    def wait_for(self, predicate):
        """True once predicate() holds; checked at every line and every 50 ms."""
        deadline = time.monotonic() + START_LIMIT_S
        with self.changed:
            while not predicate():
                if time.monotonic() > deadline or self.process.poll() is not None:
                    return predicate()
                self.changed.wait(0.05)
            return True

    def read_to_the_end(self):
        """Waits until both streams are closed (the web processes, which share
        them, may outlive the program for a moment)."""
        deadline = time.monotonic() + START_LIMIT_S
        with self.changed:
            while self.readers_left > 0 and time.monotonic() < deadline:
                self.changed.wait(0.05)

    def printed(self, text):
        return lambda: any(text in line for line in self.lines)

    def output(self):
        with self.changed:
            return "\n".join(self.lines)


def instance_socket(env):
    return os.path.join(env["XDG_RUNTIME_DIR"], "com.velutrin", "instance.sock")


def ask_to_quit(instance, request, env):
    """Asks for the quit; returns the moment it was handed over."""
    if request == "SIGTERM":
        instance.process.send_signal(signal.SIGTERM)
        return time.monotonic()
    later = subprocess.run([PROGRAM, "--quit-app"], env=env, capture_output=True, timeout=START_LIMIT_S)
    handed_over = time.monotonic()
    if later.returncode != 0:
        raise AssertionError(f"the quitting launch ended with {later.returncode}: {later.stderr.decode()}")
    return handed_over


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ)
        env["XDG_RUNTIME_DIR"] = os.path.join(root, "xdg")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env["XDG_CONFIG_HOME"] = os.path.join(root, "config")
        env["XDG_DATA_HOME"] = os.path.join(root, "data")
        env["XDG_CACHE_HOME"] = os.path.join(root, "cache")
        moments = [
            ("the instance has claimed the session", "--quit-app", None),
            ("set-up has begun", "--quit-app", "runtime directory:"),
            ("set-up has begun", "SIGTERM", "runtime directory:"),
            ("the keyboard hook is in", "--quit-app", "keyboard hook installed"),
            ("the keyboard hook is in", "SIGTERM", "keyboard hook installed"),
            ("the hotkeys are registered", "--quit-app", "global hotkeys registered"),
            ("the hotkeys are registered", "SIGTERM", "global hotkeys registered"),
        ]
        for number, (moment, request, line) in enumerate(moments):
            name = f"{request} when {moment}"
            work = os.path.join(root, f"run{number}")
            os.makedirs(work)
            instance = Instance(work, env)
            try:
                if line is None:
                    came = instance.wait_for(lambda: os.path.exists(instance_socket(env)))
                else:
                    came = instance.wait_for(instance.printed(line))
                if not came:
                    failures.append(f"{name}: that moment never came\n{instance.output()}")
                    continue
                handed_over = ask_to_quit(instance, request, env)
                try:
                    code = instance.process.wait(timeout=START_LIMIT_S)
                except subprocess.TimeoutExpired:
                    failures.append(f"{name}: the program did not end\n{instance.output()}")
                    continue
                took = time.monotonic() - handed_over
                instance.read_to_the_end()
                print(f"{name}: ended with {code} {took * 1000:.0f} ms after the quit was handed over")
                output = instance.output()
                if code != 0:
                    failures.append(f"{name}: ended with {code}\n{output}")
                if took > QUIT_LIMIT_S:
                    failures.append(f"{name}: ended {took:.2f} s after the quit was handed over, "
                                    f"more than {QUIT_LIMIT_S} s\n{output}")
                if "did not answer" in output:
                    failures.append(f"{name}: a question to the UI thread was left waiting\n{output}")
                if os.path.exists(instance_socket(env)):
                    failures.append(f"{name}: the instance's socket was left behind")
            finally:
                if instance.process.poll() is None:
                    instance.process.kill()
                    instance.process.wait()
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
