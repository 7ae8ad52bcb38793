"""The harness bounds every case: a hung case fails with the stacks, the next case runs."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

from harness import CASE_EXIT_GRACE_SECONDS

HERE = os.path.dirname(os.path.abspath(__file__))

# Cases on both kinds of base, hung in the ways the suites wait: a sleep, the
# harness's own retrying wait (which catches every Exception), and a child
# process.
HUNG_SUITE = textwrap.dedent("""
    import subprocess
    import time
    import unittest

    from harness import wait_until


    class HungCases(unittest.TestCase):
        def test_a_sleeps(self):
            time.sleep(600)

        def test_b_waits_for_a_condition(self):
            wait_until(lambda: False, timeout=600, what="nothing")

        def test_c_waits_for_a_child(self):
            subprocess.run(["sleep", "600"])

        def test_d_after_them(self):
            print("fourth case ran", flush=True)
""")


class CaseBoundTest(unittest.TestCase):
    def test_hung_cases_fail_and_the_run_goes_on(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "test_hung.py"), "w") as module:
                module.write(HUNG_SUITE)
            env = dict(os.environ, ORV_E2E_CASE_BOUND="1", PYTHONPATH=HERE)
            run = subprocess.run([sys.executable, "-m", "unittest", "test_hung", "-v"], cwd=folder, env=env,
                                 capture_output=True, text=True, timeout=60 + CASE_EXIT_GRACE_SECONDS)
        output = run.stdout + run.stderr
        self.assertNotEqual(run.returncode, 0, output)
        self.assertIn("FAILED (errors=3)", output)
        for case in ("test_a_sleeps", "test_b_waits_for_a_condition", "test_c_waits_for_a_child"):
            self.assertIn(f"test_hung.HungCases.{case} ran over its bound of 1 s", output)
            self.assertIn(f"test_hung.HungCases.{case}: still running after 1 s; every thread's stack:", output)
        self.assertIn("fourth case ran", output)
        self.assertIn("test_d_after_them (test_hung.HungCases.test_d_after_them) ... ok", output)


if __name__ == "__main__":
    unittest.main()
