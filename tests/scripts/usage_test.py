#!/usr/bin/env python3
"""The project's scripts answer --help and an unknown option with their usage and do nothing
else: no build tree, no log folder, no call of a build or Wine tool.

    usage_test.py SCRIPTS_DIR

Each script runs from a copy of the scripts folder in an empty root, with every tool it could
start (cmake, ctest, ninja, wine and its helpers, Xvfb) replaced by a stand-in that notes its
call and fails.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = None
TOOLS = ["cmake", "ctest", "ninja", "wine", "wineserver", "wineboot", "winepath", "xvfb-run", "Xvfb",
         "clang", "clang++", "python3"]


class Usage(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="usage-test-")
        self.addCleanup(shutil.rmtree, self.root)
        shutil.copytree(SCRIPTS, os.path.join(self.root, "scripts"))
        self.tools = tempfile.mkdtemp(prefix="usage-tools-")
        self.addCleanup(shutil.rmtree, self.tools)
        self.calls = os.path.join(self.tools, "calls")
        for tool in TOOLS:
            path = os.path.join(self.tools, tool)
            with open(path, "w") as f:
                f.write('#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' % (tool, self.calls))
            os.chmod(path, 0o755)

    def run_script(self, script, *args):
        env = dict(os.environ, PATH=self.tools + os.pathsep + os.environ["PATH"])
        env.pop("DISPLAY", None)
        return subprocess.run([os.path.join(self.root, "scripts", script), *args], env=env, capture_output=True,
                              text=True, timeout=60, stdin=subprocess.DEVNULL)

    def test_help_and_unknown_options(self):
        for script in ["run", "test", "bench"]:
            for args, ok in [(["--help"], True), (["-h"], True), (["--no-such-option"], False),
                             (["-x"], False)]:
                with self.subTest(script=script, args=args):
                    done = self.run_script(script, *args)
                    # --help: the usage on standard output, status 0; an unknown option: the usage
                    # on standard error, a status that is not 0.
                    out = done.stdout if ok else done.stderr
                    self.assertEqual(done.returncode == 0, ok, (done.returncode, done.stdout, done.stderr))
                    self.assertIn("usage: scripts/" + script, out, (done.stdout, done.stderr))
                    if not ok:
                        self.assertIn(args[0], done.stderr)
                    calls = open(self.calls).read() if os.path.exists(self.calls) else ""
                    self.assertEqual(calls, "", "tools started")
                    self.assertEqual(sorted(os.listdir(self.root)), ["scripts"], "files made")
        # scripts/test knows one word, fuzz; any other is no reason to start the whole run.
        done = self.run_script("test", "hots")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("usage: scripts/test", done.stderr)
        self.assertFalse(os.path.exists(self.calls), "tools started")


if __name__ == "__main__":
    SCRIPTS = sys.argv.pop(1)
    unittest.main(verbosity=2)
