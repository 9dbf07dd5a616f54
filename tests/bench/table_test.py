#!/usr/bin/env python3
# tests/bench/table_test.py -- bench/table.py, run as ./run bench runs it: on a recorded sample of
# the benchmarks' output (their own lines, BENCH lines, Windows line ends) and on a table of small
# inputs with the table or the faults each must give.
#
#   table_test.py TABLE_PY SAMPLE
import os
import subprocess
import sys
import tempfile
import unittest

TABLE_PY, SAMPLE = sys.argv[1], sys.argv[2]
HEAD = ["| Area | Measure | Value | Unit |", "|---|---|---:|---|"]


def run_table(*paths):
    """table.py on paths: (exit status, table lines, standard error lines)."""
    p = subprocess.run([sys.executable, TABLE_PY, *paths], capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout.splitlines(), p.stderr.splitlines()


def run_text(text):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "out.txt")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return run_table(path)


def cells(row):
    return [c.strip() for c in row.strip().strip("|").split(" | ")]


class Sample(unittest.TestCase):
    """The recorded output of a quick ./run bench."""

    def setUp(self):
        with open(SAMPLE, encoding="utf-8", newline="") as f:
            self.raw = f.read().split("\n")
        self.bench = [l.rstrip("\r") for l in self.raw if l.startswith("BENCH ")]
        self.status, self.table, self.err = run_table(SAMPLE)

    def test_sample_is_what_a_run_prints(self):
        # The sample must hold what makes the cases below worth having.
        self.assertTrue(any(l.endswith("\r") for l in self.raw if l.startswith("BENCH ")), "no Windows line end")
        self.assertTrue(any(l and not l.startswith("BENCH ") for l in self.raw), "no benchmark's own line")
        self.assertGreater(len({l.split()[1] for l in self.bench}), 5)

    def test_every_bench_line_is_one_row_with_its_figure(self):
        self.assertEqual(self.status, 0, self.err)
        self.assertEqual(self.err, [])
        self.assertEqual(self.table[:2], HEAD)
        rows = [cells(r) for r in self.table[2:]]
        self.assertEqual(len(rows), len(self.bench))  # the sample repeats no measure
        shown = {(r[1], r[2], r[3]) for r in rows}
        for line in self.bench:
            w = line.split()
            self.assertIn((" ".join(w[2:-2]), w[-2], w[-1]), shown, line)
        self.assertFalse(any("\r" in r for r in self.table))

    def test_areas_come_in_the_tables_order(self):
        # Rows are grouped: once an area's rows end, it does not come back; and the whole-system
        # areas come before the single programs', whatever order the benchmarks ran in.
        titles = [cells(r)[0] for r in self.table[2:]]
        seen = []
        for t in titles:
            if not seen or seen[-1] != t:
                self.assertNotIn(t, seen, "an area's rows are split")
                seen.append(t)
        want = ["Task round trip", "Submit", "Import (whole system)", "Export", "Peak memory",
                "Native readers, same files"]
        self.assertEqual([t for t in seen if t in want], [t for t in want if t in seen])
        self.assertLess(seen.index("Task round trip"), seen.index("Exchange file (calyx.dll)"))


class Cases(unittest.TestCase):
    """Small inputs: (name, text, exit status, rows after the head, faults named on stderr)."""

    CASES = [
        ("one row, as written", "BENCH task tslResetSAS[], median of 100 12.30 ms\n", 0,
         ["| Task round trip | tslResetSAS[], median of 100 | 12.30 | ms |"], []),
        ("other lines and a CR ignored", "== calyx_bench\r\nread: 1 s\r\nBENCH exchange read 7.5 Mval/s\r\n", 0,
         ["| Exchange file (calyx.dll) | read | 7.5 | Mval/s |"], []),
        ("known areas first, unknown ones after in their order",
         "BENCH zeta a 1 s\nBENCH exchange b 2 s\nBENCH alpha c 3 s\nBENCH task d 4 ms\nBENCH exchange e 5 s\n", 0,
         ["| Task round trip | d | 4 | ms |", "| Exchange file (calyx.dll) | b | 2 | s |",
          "| Exchange file (calyx.dll) | e | 5 | s |", "| zeta | a | 1 | s |", "| alpha | c | 3 | s |"], []),
        ("a repeated measure is its median", "BENCH export w 1.50 Mval/s\nBENCH export w 3.25 Mval/s\n"
         "BENCH export w 2.0 Mval/s\n", 0, ["| Export | w (median of 3) | 2.00 | Mval/s |"], []),
        ("same measure, other unit: two rows", "BENCH memory p 10 MiB\nBENCH memory p 0.5 s\n", 0,
         ["| Peak memory | p | 10 | MiB |", "| Peak memory | p | 0.5 | s |"], []),
        ("no figure", "BENCH import list, 50000 rows: whole call - Mval/s\n", 0,
         ["| Import (whole system) | list, 50000 rows: whole call | - | Mval/s |"], []),
        ("a bar in a measure is escaped", "BENCH kernel a|b 1 s\n", 0, ["| Kernel stand-in's receipt | a\\|b | 1 | s |"], []),
        ("a value that is no number", "BENCH task t fast ms\nBENCH task u 2 ms\n", 1,
         ["| Task round trip | u | 2 | ms |"], [":1: the value 'fast'"]),
        ("not a finite number", "BENCH task t nan ms\nBENCH task u inf ms\nBENCH task v 3 ms\n", 1,
         ["| Task round trip | v | 3 | ms |"], [":1: the value 'nan'", ":2: the value 'inf'"]),
        ("too few words", "x\nBENCH task 3 ms\nBENCH\nBENCH task w 1 ms\n", 1, ["| Task round trip | w | 1 | ms |"],
         [":2: needs BENCH", ":3: needs BENCH"]),
        ("no BENCH line", "== calyx_bench\nBENCHMARK 1 2 3 4\n", 1, None, ["no BENCH line"]),
    ]

    def test_cases(self):
        for name, text, status, rows, faults in self.CASES:
            with self.subTest(name):
                got_status, table, err = run_text(text)
                self.assertEqual(got_status, status, err)
                if rows is None:
                    self.assertEqual(table, [])
                else:
                    self.assertEqual(table, HEAD + rows)
                self.assertEqual(len(err), len(faults), err)
                for want, line in zip(faults, err):
                    self.assertIn(want, line)

    def test_files_are_read_in_order_and_a_missing_one_is_named(self):
        with tempfile.TemporaryDirectory() as d:
            a, b = os.path.join(d, "a.txt"), os.path.join(d, "b.txt")
            with open(a, "w") as f:
                f.write("BENCH task x 1 ms\nBENCH task y 2 ms\n")
            with open(b, "w") as f:
                f.write("BENCH task x 3 ms\n")
            status, table, err = run_table(a, b)
            self.assertEqual((status, err), (0, []))
            self.assertEqual(table[2:], ["| Task round trip | x (median of 2) | 2 | ms |",
                                         "| Task round trip | y | 2 | ms |"])
            status, table, err = run_table(a, os.path.join(d, "none.txt"))
            self.assertEqual(status, 1)
            self.assertTrue(any("none.txt" in e for e in err), err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
