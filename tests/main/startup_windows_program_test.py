#!/usr/bin/env python3
"""The start-up window choice as the program carries it out, under a window
manager: every choice leaves the hidden page windows loaded, and the voice
prompt comes up at start exactly where it should.

  startup_windows_program_test.py <program under test>

Runs the test build of the program (the real composition root and WebKitGTK
host; it writes each window shown and each page call as a line) once per
start-up choice, each with a data folder of its own:

  editor start            the editor shows, alone: without the speech model
                          no voice prompt comes up beside it, dictation on or
                          off, since nothing on Linux can start a recording
                          (its chord is the keyboard hook's)
  editor and settings     with the speech model: editor and settings show,
                          no voice prompt
  open settings           "--open-window=settings": only the settings show,
                          no voice prompt
  tray start              no model: nothing shows, no voice prompt either

In every case each hidden page (the editor or settings not shown, the
clipboard history, the screenshot editor) loads and makes its first call.
VELUTRIN_TEST_SCREENSHOTS names a folder for a picture of each screen.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = sys.argv[1]
# Under the sanitizers the program starts slowly; these only bound a failing run.
LOAD_LIMIT_S = 60.0
# How long a window that must not come up is watched for after the pages
# have loaded (the voice prompt comes 150 ms after the start-up choice).
ABSENT_WATCH_S = 3.0
MODEL_FILES = ("encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "nemo128.onnx", "vocab.txt")
PAGE_WINDOWS = ("main", "settings", "history", "screenshot_editor")


class Launch:
    """One process of the program under test, its output read line by line."""

    def __init__(self, work, arguments):
        self.lines = []
        self.lock = threading.Condition()
        self.closed = False
        self.stderr = open(os.path.join(work, "program.err"), "wb")
        self.stderr_path = self.stderr.name
        self.process = subprocess.Popen([PROGRAM] + arguments, stdout=subprocess.PIPE, stderr=self.stderr)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            with self.lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.lock.notify_all()
        with self.lock:
            self.closed = True
            self.lock.notify_all()

    def wait_for(self, predicate, limit_s):
        """True once predicate holds for the lines read so far."""
        deadline = time.monotonic() + limit_s
        with self.lock:
            while not predicate(self.lines):
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    return predicate(self.lines)
                self.lock.wait(min(left, 0.1))
            return True

    def shown(self):
        with self.lock:
            return {line.split(" ", 2)[2] for line in self.lines if line.startswith("window shown ")}

    def calling_pages(self):
        with self.lock:
            return {line.split(" ")[2] for line in self.lines if line.startswith("window call ")}

    def errors(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as text:
            return text.read().decode("utf-8", "replace")[-3000:]

    def end(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()


def screen_picture(name):
    folder = os.environ.get("VELUTRIN_TEST_SCREENSHOTS")
    if not folder or not shutil.which("scrot"):
        return
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["scrot", "--overwrite", os.path.join(folder, name + ".png")], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_case(name, settings_json, arguments, model, expect_shown):
    """Starts the program for one choice; answers the failures found."""
    failures = []
    work = tempfile.mkdtemp(prefix="velutrin-startup-")
    launch = None
    try:
        xdg = os.path.join(work, "xdg")
        os.mkdir(xdg, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = xdg
        os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        os.environ["XDG_CACHE_HOME"] = os.path.join(work, "cache")
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime)
        with open(os.path.join(runtime, "Velutrin.ini"), "w", encoding="utf-8") as out:
            out.write(settings_json + "\n")
        if model:
            folder = os.path.join(runtime, "models", "velutrin-model-v3")
            os.makedirs(folder)
            for file_name in MODEL_FILES:
                open(os.path.join(folder, file_name), "wb").close()
        launch = Launch(work, ["--runtime-dir=" + runtime] + arguments)
        hidden = [label for label in PAGE_WINDOWS if label not in expect_shown]
        loaded = launch.wait_for(lambda lines: all(label in launch_pages(lines) for label in PAGE_WINDOWS),
                                 LOAD_LIMIT_S)
        if not loaded:
            missing = [label for label in hidden if label not in launch.calling_pages()]
            failures.append("%s: the hidden pages %s never loaded (pages that called: %s)"
                            % (name, missing, sorted(launch.calling_pages())))
        wanted = set(expect_shown)
        launch.wait_for(lambda lines: wanted <= shown_in(lines), LOAD_LIMIT_S)
        time.sleep(ABSENT_WATCH_S)
        shown = launch.shown()
        screen_picture("startup-" + name.replace(" ", "-"))
        if shown != wanted:
            failures.append("%s: shown %s, expected %s" % (name, sorted(shown), sorted(wanted)))
        if failures:
            failures.append("%s: the program's log:\n%s" % (name, launch.errors()))
    finally:
        if launch is not None:
            launch.end()
        shutil.rmtree(work, ignore_errors=True)
    return failures


def launch_pages(lines):
    return {line.split(" ")[2] for line in lines if line.startswith("window call ")}


def shown_in(lines):
    return {line.split(" ", 2)[2] for line in lines if line.startswith("window shown ")}


def main():
    if not os.environ.get("DISPLAY"):
        print("run me on a display (with_virtual_display.sh)")
        return 1
    cases = [
        ("editor start", '{"general":{"start_in_tray_enabled":false}}', [], False, {"main"}),
        ("editor start with dictation off", '{"general":{"start_in_tray_enabled":false,"voice_enabled":false}}', [],
         False, {"main"}),
        ("editor and settings", '{"general":{"start_in_tray_enabled":false,"show_settings_on_startup_enabled":true}}',
         [], True, {"main", "settings"}),
        ("open settings", '{"general":{"start_in_tray_enabled":false}}', ["--open-window=settings"], False,
         {"settings"}),
        ("tray start", '{"general":{"start_in_tray_enabled":true}}', [], False, set()),
    ]
    found = []
    for case in cases:
        print("--- " + case[0], flush=True)
        failures = run_case(*case)
        for failure in failures:
            print("FAIL " + failure, flush=True)
        found += failures
    print("%d failure(s)" % len(found), flush=True)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
