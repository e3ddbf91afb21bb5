#!/usr/bin/env python3
"""A quit asked at any moment of the program's start ends it promptly.

  quit_at_start_test.py <velutrin executable> <program under test>

Starts the real program again and again, each time with a data folder of its
own whose settings file makes it a later run without the speech model (so
the voice prompt is asked for, as at every such user's start) or, for the
last moments, with a stand-in speech model as large as a real one (so its
load runs through the quit), and asks it to quit at one moment of its start: a later launch's --quit-app the moment the
instance has claimed the session (before the application exists, so the
request waits for it), or --quit-app or SIGTERM once set-up has begun, once
the keyboard hook is in and once the hotkeys are registered, or the tray's
Exit once the tray icon is up (clicked through the icon's menu on a session
bus of the test's own, as a panel does). Each moment is an event the program
reports, never a fixed time. Every time the program must end with 0 within
the limit below of the quit being handed over, having given no waiting
question up on the way.

The tray's Exit starts the program again with --quit-app as the instance
quits. That launch is made once as it comes, and once held back until the
next instance has taken the claim (a slow start on a busy machine): it must
end with 0 and leave the next instance alone.

Launches made while it quits ("--open-window=settings", right after the quit
is handed over and a moment later) must not be lost with the quitting
program: each waits for its claim, the first becomes the next instance and
the others hand their request to it, so the next instance shows the settings
window once for every launch, no more and no less. The launches run the test
build of the program, which writes each window it shows as a line.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = sys.argv[1]
LATER_PROGRAM = sys.argv[2]
MAKE_MODELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "speech", "tools",
                           "make_test_models.py")
# The stand-in speech model's weights: as large as the real model, whose load
# takes seconds.
MODEL_PADDING_MIB = 600
# When the launches during the quit are made, after the quit is handed over.
LAUNCH_DELAYS_S = (0.0, 0.1, 0.25)
# From the quit's hand-over to the end of the process: the bound the program
# keeps for any quit. A quiet machine ends in a few hundred milliseconds (two
# busy cores: under 0.6 s); a quit that waited for a start-up load took
# seconds. The margin is for machines whose every core is taken by other work.
QUIT_LIMIT_S = 2.0
# Bounds only a failing run (the program starts slowly under the sanitizers).
START_LIMIT_S = 60.0


class Instance:
    """The program started once, its standard output and error read line by line."""

    def __init__(self, work, env, program=PROGRAM, arguments=(), data_name="runtime", model=None):
        self.lines = []
        self.changed = threading.Condition()
        self.readers_left = 2
        data = os.path.join(work, data_name)
        os.makedirs(data, exist_ok=True)
        if model is not None:
            installed = os.path.join(data, "models", "velutrin-model-v3")
            shutil.copytree(model, installed, copy_function=os.link)
        with open(os.path.join(data, "Velutrin.ini"), "w") as settings:
            settings.write("{}")
        self.process = subprocess.Popen([program, "--runtime-dir=" + data, *arguments], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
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

    def count(self, line):
        with self.changed:
            return sum(1 for printed in self.lines if printed == line)

    def count_starting(self, text):
        with self.changed:
            return sum(1 for printed in self.lines if printed.startswith(text))

    def output(self):
        with self.changed:
            return "\n".join(self.lines)


def instance_socket(env):
    return os.path.join(env["XDG_RUNTIME_DIR"], "com.velutrin", "instance.sock")


def tray_item_name(instance):
    return f"org.kde.StatusNotifierItem-{instance.process.pid}-1"


def tray_is_up(instance, env):
    """True once the instance's tray icon is on the session bus."""
    asked = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/",
                            "--method", "org.freedesktop.DBus.NameHasOwner", tray_item_name(instance)],
                           env=env, capture_output=True, text=True, timeout=START_LIMIT_S)
    return "true" in asked.stdout


def click_tray_exit(instance, env):
    """Clicks Exit in the tray icon's menu as a panel does: finds the item by
    its label in the exported menu and sends it the click."""
    menu = ["gdbus", "call", "--session", "--dest", tray_item_name(instance), "--object-path",
            "/StatusNotifierItem/Menu"]
    layout = subprocess.run(menu + ["--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]"], env=env,
                            capture_output=True, text=True, timeout=START_LIMIT_S)
    found = re.search(r"\((\d+), \{[^}]*'label': <'Exit'>", layout.stdout)
    if not found:
        raise AssertionError(f"no Exit in the tray menu: {layout.stdout} {layout.stderr}")
    clicked = subprocess.run(menu + ["--method", "com.canonical.dbusmenu.Event", "--", found.group(1), "clicked", "<0>", "0"],
                             env=env, capture_output=True, text=True, timeout=START_LIMIT_S)
    if clicked.returncode != 0:
        raise AssertionError(f"the click on Exit was refused: {clicked.stderr}")


def ask_to_quit(instance, request, env):
    """Asks for the quit; returns the moment it was handed over."""
    if request == "SIGTERM":
        instance.process.send_signal(signal.SIGTERM)
        return time.monotonic()
    if request.startswith("the tray's Exit"):
        click_tray_exit(instance, env)
        return time.monotonic()
    later = subprocess.run([PROGRAM, "--quit-app"], env=env, capture_output=True, timeout=START_LIMIT_S)
    handed_over = time.monotonic()
    if later.returncode != 0:
        raise AssertionError(f"the quitting launch ended with {later.returncode}: {later.stderr.decode()}")
    return handed_over


def launch_during_the_quit(work, env, handed_over):
    """The launches made while the instance quits, each at its moment."""
    launches = []
    for delay in LAUNCH_DELAYS_S:
        time.sleep(max(0.0, handed_over + delay - time.monotonic()))
        launches.append(Instance(work, env, LATER_PROGRAM, ["--open-window=settings"], "later"))
    return launches


def check_launches(name, launches, after_the_launches=None):
    """None when the launches were all carried out by the next instance,
    which is then ended; else what went wrong. `after_the_launches`, once
    they were, says what else went wrong, if anything."""
    running = []
    for launch in launches:
        try:
            launch.process.wait(timeout=3.0)
        except subprocess.TimeoutExpired:
            running.append(launch)
    try:
        if len(running) != 1:
            codes = [launch.process.returncode for launch in launches]
            return f"{name}: {len(running)} of the launches during the quit became the instance (ended: {codes})"
        instance = running[0]
        wanted = len(launches)

        def shown():
            return instance.count("window shown settings")

        # Each launch shows the settings window once: a lost one shows none.
        if not instance.wait_for(lambda: shown() >= wanted):
            return (f"{name}: the next instance showed the settings window {shown()} times for the {wanted} "
                    f"launches during the quit\n{instance.output()}")
        if after_the_launches is not None:
            problem = after_the_launches(instance)
            if problem:
                return f"{name}: {problem}\n{instance.output()}"
        if instance.process.poll() is not None:
            return f"{name}: the next instance ended by itself with {instance.process.returncode}\n{instance.output()}"
        instance.process.send_signal(signal.SIGTERM)
        code = instance.process.wait(timeout=START_LIMIT_S)
        instance.read_to_the_end()
        if code != 0:
            return f"{name}: the next instance ended with {code}\n{instance.output()}"
        if shown() != wanted:
            return (f"{name}: the next instance showed the settings window {shown()} times for the {wanted} "
                    f"launches during the quit\n{instance.output()}")
        print(f"{name}: the {wanted} launches during the quit were carried out by the next instance, once each")
        return None
    finally:
        for launch in launches:
            if launch.process.poll() is None:
                launch.process.kill()
                launch.process.wait()


class TrayProgram:
    """The program in a folder of its own, where the copy of itself that the
    tray's Exit starts ("velutrin" beside the running file) is a wrapper
    that can hold that launch back until the test lets it go, and that notes
    how it ended."""

    def __init__(self, root):
        self.folder = os.path.join(root, "tray-program")
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, "velutrin-instance")
        try:
            os.link(PROGRAM, self.program)
        except OSError:
            shutil.copy2(PROGRAM, self.program)
        wrapper = os.path.join(self.folder, "velutrin")
        with open(wrapper, "w") as script:
            script.write(
                "#!/bin/sh\n"
                "folder=$(dirname \"$0\")\n"
                "while [ -e \"$folder/hold\" ] && [ ! -e \"$folder/release\" ]; do sleep 0.02; done\n"
                "\"$folder/velutrin-instance\" \"$@\"\n"
                "echo $? > \"$folder/ended.tmp\" && mv \"$folder/ended.tmp\" \"$folder/ended\"\n")
        os.chmod(wrapper, 0o755)

    def path(self, name):
        return os.path.join(self.folder, name)

    def prepare(self, held):
        for name in ("hold", "release", "ended"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        if held:
            open(self.path("hold"), "w").close()

    def release(self):
        open(self.path("release"), "w").close()

    def wait_for_the_end(self):
        """The exit code of the launch the Exit started, once it ended."""
        deadline = time.monotonic() + START_LIMIT_S
        while time.monotonic() < deadline:
            if os.path.exists(self.path("ended")):
                with open(self.path("ended")) as ended:
                    return int(ended.read().strip() or "-1")
            time.sleep(0.02)
        return None


def exit_launch_left_it_alone(tray_program, work, env):
    """What the check of the launches asks once they were carried out: the
    launch the Exit started ended with 0, and the next instance still runs
    and takes a later launch (one the Exit's launch had quit would leave it
    to the instance after)."""
    def check(instance):
        code = tray_program.wait_for_the_end()
        if code is None:
            return "the launch the tray's Exit started did not end"
        if code != 0:
            return f"the launch the tray's Exit started ended with {code}"
        later = Instance(work, env, LATER_PROGRAM, ["--open-window=history"], "after")
        try:
            later.process.wait(timeout=START_LIMIT_S)
        except subprocess.TimeoutExpired:
            return f"a later launch did not end\n{later.output()}"
        if not instance.wait_for(instance.printed("window shown history")):
            return f"the next instance did not take a later launch (ended: {instance.process.poll()})"
        return None
    return check


def start_session_bus(env):
    """A session bus of the test's own, where the program puts its tray icon."""
    address = "unix:path=" + os.path.join(env["XDG_RUNTIME_DIR"], "bus")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address,
                            "--print-address=1"], env=env, stdout=subprocess.PIPE, text=True)
    if not bus.stdout.readline():
        raise AssertionError("no session bus")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    return bus


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ)
        env["XDG_RUNTIME_DIR"] = os.path.join(root, "xdg")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env["XDG_CONFIG_HOME"] = os.path.join(root, "config")
        env["XDG_DATA_HOME"] = os.path.join(root, "data")
        env["XDG_CACHE_HOME"] = os.path.join(root, "cache")
        bus = start_session_bus(env)
        try:
            run_every_moment(root, env, failures)
        finally:
            bus.terminate()
            bus.wait()
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


def run_every_moment(root, env, failures):
    """Starts the program for each moment, asks it to quit then and checks
    what followed; adds what went wrong to `failures`."""
    tray_program = TrayProgram(root)
    models = os.path.join(root, "models")
    subprocess.run(["/usr/bin/python3", MAKE_MODELS, models, "--padded", str(MODEL_PADDING_MIB)], check=True)
    model = os.path.join(models, "padded")
    moments = [
        ("the instance has claimed the session", "--quit-app", None, None),
        ("set-up has begun", "--quit-app", "runtime directory:", None),
        ("set-up has begun", "SIGTERM", "runtime directory:", None),
        ("the keyboard hook is in", "--quit-app", "keyboard hook installed", None),
        ("the keyboard hook is in", "SIGTERM", "keyboard hook installed", None),
        ("the hotkeys are registered", "--quit-app", "global hotkeys registered", None),
        ("the hotkeys are registered", "SIGTERM", "global hotkeys registered", None),
        # The speech model's load starts with set-up's voice step and
        # runs for seconds: both quits come while it runs.
        ("the keyboard hook is in, the speech model loading", "SIGTERM", "keyboard hook installed", model),
        ("the hotkeys are registered, the speech model loading", "--quit-app", "global hotkeys registered",
         model),
        # The last step of set-up; the Exit's own launch as it comes, and
        # held back until the next instance holds the claim.
        ("the tray icon is up", "the tray's Exit", "tray", None),
        ("the tray icon is up", "the tray's Exit, its launch held back", "tray", None),
    ]
    for number, (moment, request, line, installed_model) in enumerate(moments):
        name = f"{request} when {moment}"
        work = os.path.join(root, f"run{number}")
        os.makedirs(work)
        from_tray = request.startswith("the tray's Exit")
        held = "held back" in request
        if from_tray:
            tray_program.prepare(held)
        instance = Instance(work, env, program=tray_program.program if from_tray else PROGRAM,
                            model=installed_model)
        launches = []
        try:
            if line is None:
                came = instance.wait_for(lambda: os.path.exists(instance_socket(env)))
            elif line == "tray":
                came = instance.wait_for(lambda: tray_is_up(instance, env))
            else:
                came = instance.wait_for(instance.printed(line))
            if not came:
                failures.append(f"{name}: that moment never came\n{instance.output()}")
                continue
            handed_over = ask_to_quit(instance, request, env)
            launches = launch_during_the_quit(work, env, handed_over)
            if held:
                # Let go once the next instance holds the claim (it has
                # begun its set-up).
                if not any(launch.wait_for(launch.printed("runtime directory:")) for launch in launches):
                    failures.append(f"{name}: no launch became the next instance")
                tray_program.release()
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
            launched = check_launches(name, launches,
                                      exit_launch_left_it_alone(tray_program, work, env) if from_tray else None)
            if launched:
                failures.append(launched)
            elif os.path.exists(instance_socket(env)):
                failures.append(f"{name}: the instance's socket was left behind")
        finally:
            for process in [instance.process] + [launch.process for launch in launches]:
                if process.poll() is None:
                    process.kill()
                    process.wait()


if __name__ == "__main__":
    sys.exit(main())
