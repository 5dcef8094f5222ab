#!/usr/bin/env python3
"""The packages check on build folders made up for each case: one dependency file naming the
system files a build read, judged against this machine's dpkg records (those of a machine that
scripts/deps.sh set up, as the check itself needs).

    tst_checkbuildpackages.py CHECK_SCRIPT
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None


def check(paths, packages):
    """The check's status and output for a build that read these files."""
    with tempfile.TemporaryDirectory() as build:
        with open(os.path.join(build, "main.cpp.o.d"), "w") as depfile:
            depfile.write("main.cpp.o: main.cpp \\\n  " + " \\\n  ".join(paths) + "\n")
        result = subprocess.run([sys.executable, CHECK, build] + packages, capture_output=True,
                                text=True)
    return result.returncode, result.stdout + result.stderr


class TestCheckBuildPackages(unittest.TestCase):
    def test_names_a_file_no_package_owns(self):
        # As make install or a hand leaves it: a fresh machine has no such header.
        by_hand = "/usr/local/include/tiralo-made-by-hand.h"
        status, output = check(["/usr/include/stdio.h", by_hand], ["libc6-dev"])
        self.assertEqual(status, 1, output)
        self.assertIn(by_hand, output)

    def test_finds_the_owner_of_a_file_dpkg_lists_under_another_name(self):
        # Merged /usr: libc6 lists its libraries under /lib, the build reads them under /usr/lib.
        # The compiler's c++ is an alternative, a link that no package lists, to g++'s own.
        merged = next(path for path in subprocess.run(
            ["dpkg-query", "-L", "libc6"], check=True, capture_output=True,
            text=True).stdout.splitlines()
            if path.startswith("/lib/") and os.path.isfile(path) and not os.path.islink(path))
        status, output = check(["/usr/include/stdio.h", "/usr" + merged, "/usr/bin/c++"],
                               ["libc6-dev", "g++"])
        self.assertEqual(status, 0, output)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main(verbosity=2)
