#!/usr/bin/env python3
"""scripts/run as a user meets it, on a screen: what it prints and how it ends.

    run_test.py --run SCRIPT --tree WIN32_TREE --run-dir DIR --wine WINE --serve-book EXE --maker EXE
                [unittest arguments]

scripts/run builds in WIN32_TREE (already built: nothing to do) and keeps its copy of the
viewer and its Wine prefix in DIR (LECTERN_RUN_TREE, LECTERN_RUN_DIR). A start that fails must
end the script on its own with the viewer's status and message; a start that succeeds must
print the port that this viewer serves, also while other servers under Wine hold ports of the
viewer's range.
"""
import argparse
import http.client
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

ARGS = None
TEMP_DIR = None
END_SECONDS = 300  # a Wine start through the emulator takes seconds; the script starts several
SERVES = re.compile(r"the viewer listens on 127\.0\.0\.1:(\d+)")
FIRST_PAGE = re.compile(r"first page.*: http://127\.0\.0\.1:(\d+)(/\S+)")


def winpath(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True).stdout.strip()


def make_book(name, *maker_args):
    path = os.path.join(TEMP_DIR, name)
    subprocess.run([ARGS.wine, ARGS.maker, winpath(path), *maker_args], check=True, stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=120)
    return path


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


class Run:
    """scripts/run BOOK in the background; its output lines as they come."""

    def __init__(self, book):
        # No display of the user's: the script makes its own screen, as on a machine without one.
        env = dict(os.environ, LECTERN_RUN_TREE=ARGS.tree, LECTERN_RUN_DIR=ARGS.run_dir)
        env.pop("DISPLAY", None)
        # A process group of its own, as a terminal gives a command, for the Ctrl-C below.
        self.process = subprocess.Popen([ARGS.run, book], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def output(self):
        with self.changed:
            return "\n".join(self.lines)

    def wait_for(self, pattern, seconds=END_SECONDS):
        """The first match of pattern in the output, or None once the script ended or seconds
        passed."""
        with self.changed:
            def found():
                return next(filter(None, map(pattern.search, self.lines)), None)
            self.changed.wait_for(lambda: found() or self.process.poll() is not None, seconds)
            return found()

    def interrupt(self):
        """Ctrl-C in the script's terminal: SIGINT to every process of its group."""
        os.killpg(self.process.pid, signal.SIGINT)

    def end(self, seconds=END_SECONDS):
        """The script's status once it ended by itself within seconds; it is killed otherwise."""
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.stop()
            return None
        finally:
            self.reader.join(10)
            if not self.reader.is_alive():
                self.process.stdout.close()

    def stop(self):
        """Ends a script that still runs: TERM first, so that it ends what it started."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


class RunTestCase(unittest.TestCase):
    def start(self, book):
        run = Run(book)

        def stop():
            run.stop()
            # Whatever the script left running in its own prefix.
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(ARGS.run_dir, "wine")),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop)
        return run


class StartFailures(RunTestCase):
    def test_not_a_book_ends_the_script_with_the_viewers_message_and_status(self):
        notes = os.path.join(TEMP_DIR, "notes.txt")
        with open(notes, "w") as f:
            f.write("not a book\n")
        run = self.start(notes)
        self.assertEqual(run.end(), 2, run.output())
        self.assertIn("Invalid data", run.output())
        self.assertIsNone(SERVES.search(run.output()), run.output())


class Address(RunTestCase):
    def test_the_port_printed_is_this_viewers(self):
        # Other servers under Wine (in a prefix and wineserver of their own) hold the first free
        # ports of the range; this viewer takes another. Its book has a number of filler pages
        # that no other book here has, so that a page answered proves whose port it is.
        other_book = winpath(make_book("other.book"))
        other_ports = []
        for _ in range(3):
            other = subprocess.Popen([ARGS.wine, ARGS.serve_book, other_book], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.addCleanup(other.wait, 60)
            self.addCleanup(other.stdout.close)
            self.addCleanup(other.stdin.close)
            line = other.stdout.readline().decode()
            match = re.fullmatch(r"LISTENING (\d+)\r?\n", line)
            self.assertIsNotNone(match, line)
            other_ports.append(int(match.group(1)))
        fillers = random.randrange(3, 400)
        for debug in ["0", "1"]:
            with self.subTest(debug=debug):
                book = make_book("debug%s.book" % debug, "--settings", "Debug=" + debug, "--entries", str(fillers))
                run = self.start(book)
                serves = run.wait_for(SERVES)
                self.assertIsNotNone(serves, run.output())
                port = int(serves.group(1))
                self.assertNotIn(port, other_ports)
                self.assertEqual(get(port, "/filler/%05d.html" % (fillers - 1))[0], 200)
                self.assertEqual(get(port, "/filler/%05d.html" % fillers)[0], 404)
                if debug == "1":
                    # The first page's address, read from the debug pane, on the same port.
                    page = run.wait_for(FIRST_PAGE)
                    self.assertIsNotNone(page, run.output())
                    self.assertEqual(int(page.group(1)), port)
                    status, body = get(port, page.group(2))
                    self.assertEqual(status, 200)
                    self.assertIn(b"<html", body.lower())
                # Ctrl-C closes the viewer as its close button would: status 0.
                run.interrupt()
                self.assertEqual(run.end(), 0, run.output())


def main():
    global ARGS, TEMP_DIR
    parser = argparse.ArgumentParser()
    for name in ["--run", "--tree", "--run-dir", "--wine", "--serve-book", "--maker"]:
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    TEMP_DIR = tempfile.mkdtemp(prefix="run-test-")
    # Wine's background processes start here, with their output away from the test's pipes.
    subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([ARGS.wine, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        subprocess.run(["rm", "-rf", TEMP_DIR])


if __name__ == "__main__":
    main()
