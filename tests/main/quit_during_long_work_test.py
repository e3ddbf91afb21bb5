#!/usr/bin/env python3
"""The program's own composition quit while its long commands wait.

Runs the test build of the program (the real composition root, dispatcher
and services; page calls sent by its host once set-up is done; its HTTP
clients routed to one loopback peer) on a display of its own, against a
silent TLS peer on 127.0.0.1 that takes every request and never answers, a
browser that never comes back to the sign-in, and a name server that never
answers (run under with_silent_name_server.py): the model download's host is
left out of the routing, so the model download and its size probe wait in
their name lookups.

  quit_during_long_work_test.py <program under test> <test certificate folder>

Cases:
  quit during the start   SIGTERM as set-up begins and as it ends, while the
                          built-in word lists load and the screenshot
                          editor's page asks about text recognition: the run
                          ends within 2 s whatever is still loading.
  quit during long work   an update check, a sign-in waiting for the browser
                          with a silent extra connection on its port, a model
                          download waiting for its name lookup and an AI
                          request all wait; SIGTERM ends the process with 0
                          within 2 s, and a launch right after opens its own
                          window (the claim on the session was let go).
  busy workers            more long commands than command workers wait, and
                          more AI requests than the long-wait pool has
                          threads; a window command, a copy and a paste from
                          the clipboard history are still answered at once.

Every process's standard error must hold no sanitizer report.
QUIT_TEST_VERBOSE=1 prints each launch's timed output after its quit.
"""

import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

QUIT_LIMIT_S = 2.0
# How long a quit that overran is still watched, to tell a slow quit from a
# stuck one.
QUIT_OVERRUN_S = 10.0
# Behind the long commands a quick one waited until one of them ended (never,
# against a silent peer); a busy CI machine still answers well inside this.
QUICK_ANSWER_LIMIT_MS = 2000
# Under the sanitizers the program starts slowly; this only bounds a failing run.
START_LIMIT_S = 60.0
# The long-wait pool's ceiling (commands/task_runtime.h): the busy case sends
# more AI requests than that.
LONG_WAIT_THREADS = 64
SANITIZER_MARKERS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "ThreadSanitizer")

PROGRAM = sys.argv[1]
CERTS = sys.argv[2]
# Left to the system's name lookup, which the silent name server never answers.
LOOKED_UP_HOST = "files.velutrin.test"

# The update check and the install share one permit (a second one is told
# "busy"), so each case starts one of them; both wait on the same mirrors.
UPDATE_CHECK = ("settings", "check_for_updates", "{}", "")
UPDATE_INSTALL = ("update_notice", "install_latest_update", "{}", "")
SIGN_IN = ("settings", "login_with_velutrin_site", "{}", "")
MODEL_DOWNLOAD = ("voice_prompt", "download_parakeet_model", '{"onProgress":{"__channel":1}}', "onProgress")
MODEL_PROBE = ("settings", "probe_parakeet_model_download_progress", "{}", "")


def ai_request(n):
    return ("editor", "process_editor_text", '{"actionIndex":0,"language":"en","text":"helo wrld %d"}' % n, "")


# One text entry of the clipboard history, for the paste from the history.
HISTORY_TEXT = "kept in the history"


def history_entry_id(text):
    """The history's id of a text: FNV-1a of its bytes and their count."""
    value = 2166136261
    for byte in text.encode("utf-8"):
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return "T:%08x-%d" % (value, len(text.encode("utf-8")))


class SilentPeer:
    """Takes TLS connections on 127.0.0.1, reads each request and never answers."""

    def __init__(self):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(os.path.join(CERTS, "server.pem"), os.path.join(CERTS, "server.key"))
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.requests = []  # (host, request line)
        self.connections = []
        self.closing = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._hold, args=(connection,), daemon=True).start()

    def _hold(self, connection):
        with self.lock:
            if self.closing:
                connection.close()
                return
            self.connections.append(connection)
        try:
            tls = self.context.wrap_socket(connection, server_side=True)
            with self.lock:
                self.connections.append(tls)
            head = b""
            while b"\r\n\r\n" not in head:
                piece = tls.recv(4096)
                if not piece:
                    return
                head += piece
            lines = head.decode("latin-1").split("\r\n")
            host = next((line.split(":", 1)[1].strip() for line in lines[1:] if line.lower().startswith("host:")), "")
            with self.lock:
                self.requests.append((host, lines[0]))
            # Silent from here on: the connection stays open until the test ends.
            while tls.recv(4096):
                pass
        except (OSError, ssl.SSLError):
            pass

    def hosts(self):
        with self.lock:
            return [host for host, _ in self.requests]

    def close(self):
        with self.lock:
            self.closing = True
            connections = list(self.connections)
        self.listener.close()
        for connection in connections:
            try:
                connection.close()
            except OSError:
                pass


class Launch:
    """One process of the program under test, its output read line by line."""

    def __init__(self, name, work, arguments, calls=None):
        self.name = name
        self.lines = []
        self.output_closed = False
        self.lock = threading.Condition()
        environment = dict(os.environ)
        if calls is not None:
            calls_file = os.path.join(work, name + ".calls")
            with open(calls_file, "w", encoding="utf-8") as out:
                for call in calls:
                    out.write("\t".join(call) + "\n")
            environment["VELUTRIN_TEST_PAGE_CALLS"] = calls_file
        self.stderr_path = os.path.join(work, name + ".err")
        self.stderr = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen([PROGRAM] + arguments, stdout=subprocess.PIPE, stderr=self.stderr,
                                        env=environment)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self.lock:
                self.lines.append((time.monotonic(), line))
                self.lock.notify_all()
        with self.lock:
            self.output_closed = True
            self.lock.notify_all()

    def wait_line(self, predicate, limit_s):
        """The first line that satisfies predicate, or None after limit_s or
        once the process's output has ended without one."""
        deadline = time.monotonic() + limit_s
        with self.lock:
            while True:
                for stamp, line in self.lines:
                    if predicate(line):
                        return stamp, line
                left = deadline - time.monotonic()
                if left <= 0 or self.output_closed:
                    return None
                self.lock.wait(min(left, 0.1))

    def state(self):
        code = self.process.poll()
        if code is None:
            return "still running"
        return "ended by signal %d" % -code if code < 0 else "ended with %d" % code

    def output(self):
        with self.lock:
            return "\n".join("%8.3f %s" % (stamp - self.started, line) for stamp, line in self.lines)

    def errors(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as text:
            return text.read().decode("utf-8", "replace")

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()


class Session:
    """A data folder, an own instance socket folder, a browser that records
    what it was asked to open and never comes back, and the silent peer."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="velutrin-quit-")
        self.peer = SilentPeer()
        self.launches = []
        xdg = os.path.join(self.work, "xdg")
        os.mkdir(xdg, 0o700)
        bin_folder = os.path.join(self.work, "bin")
        os.mkdir(bin_folder)
        self.browser_log = os.path.join(self.work, "browser.log")
        opener = os.path.join(bin_folder, "xdg-open")
        with open(opener, "w", encoding="utf-8") as out:
            out.write('#!/bin/sh\necho "$1" >> "%s"\n' % self.browser_log)
        os.chmod(opener, 0o755)
        os.environ["XDG_RUNTIME_DIR"] = xdg
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")
        os.environ["XDG_DATA_HOME"] = os.path.join(self.work, "data")
        os.environ["XDG_CACHE_HOME"] = os.path.join(self.work, "cache")
        os.environ["PATH"] = bin_folder + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        os.environ["VELUTRIN_TEST_PEER_PORT"] = str(self.peer.port)
        os.environ["VELUTRIN_TEST_NAME_LOOKUP_HOSTS"] = LOOKED_UP_HOST
        self.silent_connections = []
        os.environ["VELUTRIN_TEST_CA_FILE"] = os.path.join(CERTS, "ca.pem")
        self.runtime = os.path.join(self.work, "runtime")
        os.mkdir(self.runtime)
        # Signed in already, past the first run, starting in the tray, with
        # one text in the clipboard history.
        with open(os.path.join(self.runtime, "Velutrin.ini"), "w", encoding="utf-8") as out:
            out.write('{"general":{"api_token":"test-token","start_in_tray_enabled":true}}\n')
        with open(os.path.join(self.runtime, "clipboard_history.json"), "w", encoding="utf-8") as out:
            out.write('[{"id":"%s","timestamp":"2026-01-01T10:00:00+00:00","kind":"text","content":"%s",'
                      '"summary":"%s"}]' % (history_entry_id(HISTORY_TEXT), HISTORY_TEXT, HISTORY_TEXT))

    def launch(self, name, arguments, calls=None):
        launch = Launch(name, self.work, ["--runtime-dir=" + self.runtime] + arguments, calls)
        self.launches.append(launch)
        return launch

    def browser_opened(self):
        return os.path.exists(self.browser_log) and os.path.getsize(self.browser_log) > 0

    def sign_in_port(self):
        """The port of the sign-in's listener, from the address the browser was sent to."""
        with open(self.browser_log, encoding="utf-8") as text:
            found = re.search(r"127\.0\.0\.1%3A(\d+)", text.read())
        return int(found.group(1)) if found else None

    def connect_silently(self, port):
        """A connection that never says a word (a browser's spare one, a scan
        that waits): it stays open until the session ends."""
        connection = socket.create_connection(("127.0.0.1", port), timeout=2)
        self.silent_connections.append(connection)

    def names_looked_up(self):
        path = os.environ.get("VELUTRIN_TEST_NAME_QUERIES", "")
        if not path or not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as text:
            return text.read().split()

    def close(self):
        for launch in self.launches:
            launch.end()
        for connection in self.silent_connections:
            connection.close()
        self.peer.close()
        shutil.rmtree(self.work, ignore_errors=True)


class Failures:
    def __init__(self, case):
        self.case = case
        self.found = []

    def check(self, condition, text):
        if not condition:
            self.found.append(text)
            print("FAIL [%s] %s" % (self.case, text), flush=True)
        return condition


def wait_until(predicate, limit_s):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def started(launch, failures):
    """Set-up done and the page calls sent. The loads of the start (the
    built-in word lists, the screenshot editor's question about text
    recognition) may still run: a quit never waits for them."""
    ready = launch.wait_line(lambda line: line == "page calls sent", START_LIMIT_S)
    return failures.check(ready is not None,
                          "%s did not finish set-up:\n%s" % (launch.name, launch.errors()[-3000:]))


def loads_at(launch, moment):
    """What of the start's loads was in at `moment` (monotonic), for the report."""
    words = "word lists loaded" in launch.errors()
    asked = launch.wait_line(lambda line: line.startswith("window call screenshot_editor get_windows_ocr_support"), 0)
    answered = launch.wait_line(lambda line: line.startswith("window reply get_windows_ocr_support "), 0)
    recognition = ("not asked yet" if asked is None or asked[0] > moment
                   else "answered" if answered is not None and answered[0] <= moment else "asked, not answered")
    return "word lists %s, text recognition support %s" % ("in" if words else "loading", recognition)


def long_work_waits(session, launch, failures, ai_requests):
    """Waits until every long command is at its wait: the peer holds their
    requests, the name server was asked for the model's host and the browser
    was asked to open the sign-in."""
    hosts = ["updates1.velutrin.test", "service.velutrin.test"]

    def waiting():
        seen = session.peer.hosts()
        return (all(host in seen for host in hosts) and seen.count("service.velutrin.test") >= ai_requests
                and LOOKED_UP_HOST in session.names_looked_up() and session.browser_opened())

    return failures.check(wait_until(waiting, START_LIMIT_S),
                          "the long commands did not all reach their waits (peer saw %s, names looked up %s, "
                          "browser opened: %s):\n%s"
                          % (session.peer.hosts(), session.names_looked_up(), session.browser_opened(),
                             launch.output()))


def quit_within_limit(launch, failures):
    """SIGTERM, the same way out as the tray's Exit: the program's run ends
    within the limit, and the process then ends with 0. The process's own
    exit after the run (in a sanitizer build, the leak check takes most of a
    second) is not part of the limit."""
    sent = time.monotonic()
    print("%s: SIGTERM at %.3f" % (launch.name, sent - launch.started), flush=True)
    launch.process.send_signal(signal.SIGTERM)
    ended = launch.wait_line(lambda line: line.startswith("program ended "), QUIT_LIMIT_S)
    if ended is None:
        failures.check(False, "%s's run did not end within %.1f s of SIGTERM (%s)"
                       % (launch.name, QUIT_LIMIT_S, launch.state()))
        ended = launch.wait_line(lambda line: line.startswith("program ended "), QUIT_OVERRUN_S)
        if ended is None:
            print("%s: no end of the run %.0f s after SIGTERM (%s)" % (launch.name, QUIT_OVERRUN_S, launch.state()),
                  flush=True)
        else:
            print("%s's run ended %.2f s after SIGTERM" % (launch.name, ended[0] - sent), flush=True)
        print(launch.output(), flush=True)
        return False
    print("%s's run ended %.2f s after SIGTERM" % (launch.name, ended[0] - sent), flush=True)
    try:
        code = launch.process.wait(timeout=QUIT_OVERRUN_S)
    except subprocess.TimeoutExpired:
        failures.check(False, "%s's process did not end %.0f s after its run" % (launch.name, QUIT_OVERRUN_S))
        return False
    if os.environ.get("QUIT_TEST_VERBOSE"):
        print(launch.output(), flush=True)
    return failures.check(code == 0, "%s ended with %d:\n%s" % (launch.name, code, launch.errors()[-3000:]))


def no_sanitizer_report(launch, failures):
    text = launch.errors()
    for marker in SANITIZER_MARKERS:
        at = text.find(marker)
        if not failures.check(at < 0, "%s reported %s:\n%s" % (launch.name, marker, text[max(0, at - 200):at + 4000])):
            return


def case_quit_during_start():
    """SIGTERM as set-up begins and as it ends: the loads of the start are
    under way (on a busy machine for seconds), and the run ends within the
    limit all the same."""
    failures = Failures("quit during the start")
    moments = (("set-up begins", lambda line: line.startswith("runtime directory: ")),
               ("set-up ends", lambda line: line == "set-up done"))
    for name, at in moments:
        session = Session()
        try:
            launch = session.launch("start", [])
            seen = launch.wait_line(at, START_LIMIT_S)
            if failures.check(seen is not None, "no line of the moment %s:\n%s" % (name, launch.errors()[-3000:])):
                print("%s, quit as %s: %s" % (launch.name, name, loads_at(launch, time.monotonic())), flush=True)
                quit_within_limit(launch, failures)
            no_sanitizer_report(launch, failures)
        finally:
            session.close()
    return failures.found


def case_quit_during_long_work():
    failures = Failures("quit during long work")
    session = Session()
    try:
        first = session.launch("first", [], [UPDATE_CHECK, SIGN_IN, MODEL_DOWNLOAD, ai_request(0)])
        if started(first, failures) and long_work_waits(session, first, failures, 1):
            port = session.sign_in_port()
            if failures.check(port is not None, "the sign-in's address names no port on 127.0.0.1"):
                session.connect_silently(port)
                # Taken and being read when the quit comes.
                time.sleep(0.3)
            quit_within_limit(first, failures)
            # The next launch comes at once, whether or not the first one
            # managed to end: it must become the instance and show its window.
            second = session.launch("second", ["--open-window=settings"])
            shown = second.wait_line(lambda line: line == "window shown settings", START_LIMIT_S)
            failures.check(shown is not None,
                           "the next launch opened no window (%s):\n%s" % (second.state(), second.errors()[-3000:]))
            if shown is not None:
                quit_within_limit(second, failures)
            no_sanitizer_report(second, failures)
        no_sanitizer_report(first, failures)
    finally:
        session.close()
    return failures.found


def case_busy_workers():
    failures = Failures("busy workers")
    session = Session()
    try:
        # More long commands than the task workers (4), and more AI requests
        # than the long-wait pool has threads: an install, a sign-in, a model
        # download and its size probe, and 70 AI requests; then a window
        # command, a copy and a paste from the clipboard history.
        quick = ["open_app_window", "copy_text_to_clipboard", "select_clipboard_entry"]
        ai_requests = LONG_WAIT_THREADS + 6
        calls = ([UPDATE_INSTALL, SIGN_IN, MODEL_DOWNLOAD, MODEL_PROBE] + [ai_request(n) for n in range(ai_requests)]
                 + [("settings", "open_app_window", '{"label":"settings"}', ""),
                    ("screenshot_editor", "copy_text_to_clipboard", '{"text":"quit test"}', ""),
                    ("history", "select_clipboard_entry", '{"entryId":"%s"}' % history_entry_id(HISTORY_TEXT), "")])
        launch = session.launch("busy", [], calls)
        # The install and the model's download and probe hold three of the
        # long-wait threads; the AI requests take all the others.
        if started(launch, failures) and long_work_waits(session, launch, failures, LONG_WAIT_THREADS - 3):
            for command in quick:
                answered = launch.wait_line(lambda line, c=command: line.startswith("page reply %s " % c), 5.0)
                if not failures.check(answered is not None, "%s was not answered within 5 s" % command):
                    continue
                fields = answered[1].split(" ")
                waited_ms = int(fields[3])
                print("%s answered after %d ms" % (command, waited_ms), flush=True)
                failures.check(fields[4] == "ok", "%s failed: %s" % (command, answered[1]))
                failures.check(waited_ms < QUICK_ANSWER_LIMIT_MS,
                               "%s waited %d ms behind the long commands" % (command, waited_ms))
            quit_within_limit(launch, failures)
        no_sanitizer_report(launch, failures)
    finally:
        session.close()
    return failures.found


def main():
    if not os.environ.get("DISPLAY"):
        print("run me on a display (with_virtual_display.sh)")
        return 1
    if not os.environ.get("VELUTRIN_TEST_NAME_QUERIES"):
        print("run me behind a silent name server (with_silent_name_server.py)")
        return 1
    found = []
    for case in (case_quit_during_start, case_quit_during_long_work, case_busy_workers):
        print("--- " + case.__name__, flush=True)
        found += case()
    print("%d failure(s)" % len(found), flush=True)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
