"""Pages by colour, monochrome and two-sided, end to end: the built QIVOR
collects four simulated printers (snmpsimd on loopback) twice, from the
fixtures in tests/qivor/support/counters, and --usage gives the exact bytes.

- 127.0.0.61 has the PWG Imaging System Counter MIB;
- 127.0.0.62 only a maker's counters (HP's);
- 127.0.0.63 neither;
- 127.0.0.64 was replaced between the collections by a device of the same model
  with another serial number and higher counts.

Then one test per row of the makers' table, each with a colour printer and a
monochrome one of that maker (no colour counter, so no Color Pages).

Run with Debian's interpreter:
/usr/bin/python3 usage_counters_test.py QIVOR SCRIPTS_DIR FIXTURES_DIR
"""

import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

QIVOR = None
SIMULATED = None
FIXTURES = None
PRINTERS = [
    ("127.0.0.61", "pwg-colour", "colour"),
    ("127.0.0.62", "maker-counters", "maker"),
    ("127.0.0.63", "no-counters", "plain"),
    ("127.0.0.64", "replaced", "replaced"),
]


HEADER = (b"IP Address,Comment,Printer Model,System Name,First Count,Last Count,Pages,"
          b"Mono Pages,Color Pages,Two-Sided Pages,Collections\r\n")

# A colour and a monochrome printer per row of the makers' table, and the lines
# --usage gives for them after their two collections.
MAKERS = ["hp", "ricoh", "brother"]
MAKER_PRINTERS = {
    "hp": [("127.0.0.71", "maker-counters", "hp"), ("127.0.0.72", "hp-mono", "hp-mono")],
    "ricoh": [("127.0.0.73", "ricoh-colour", "ricoh"), ("127.0.0.74", "ricoh-mono", "ricoh-mono")],
    "brother": [("127.0.0.75", "brother-colour", "brother"),
                ("127.0.0.76", "brother-mono", "brother-mono")],
}
MAKER_USAGE = {
    "hp":
        b'127.0.0.71,"hp","KORVELT HP-M4","prn-maker",40000,40300,300,250,50,,2\r\n'
        b'127.0.0.72,"hp-mono","KORVELT HP-M2","prn-hp-mono",7000,7060,60,60,,,2\r\n',
    "ricoh":
        b'127.0.0.73,"ricoh","KORVELT RC-C400","prn-ricoh-colour",52000,52500,500,420,80,,2\r\n'
        b'127.0.0.74,"ricoh-mono","KORVELT RC-M300","prn-ricoh-mono",20000,20150,150,150,,,2\r\n',
    "brother":
        b'127.0.0.75,"brother","KORVELT BR-MFC9","prn-brother-colour",12000,12200,200,150,50,,2\r\n'
        b'127.0.0.76,"brother-mono","KORVELT BR-HL5","prn-brother-mono",5000,5090,90,90,,,2\r\n',
}


class UsageCountersTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.dir = self.work.name
        os.chmod(self.dir, 0o755)  # snmpsimd reads its data as nobody when started as root

    def prepare(self, printers, parallel=None):
        """The settings and list file for these (address, fixture, comment) printers;
        with parallel, a wide collection of that many printers at once."""
        self.printers = printers
        addresses = [address for address, _, _ in printers]
        self.port = int(subprocess.run([SIMULATED, "free-port"] + addresses, check=True,
                                       capture_output=True).stdout)
        with open(os.path.join(self.dir, "QIVOR.ini"), "w") as f:
            f.write("[AppParam]\nTimeOut=2\nSnmpPort=%d\nDefalutSavePath=%s\nSupplies=YES\n"
                    % (self.port, self.dir))
            if parallel:
                f.write("Parallel=%d\n" % parallel)
        with open(os.path.join(self.dir, "list.csv"), "wb") as f:
            for address, _, comment in printers:
                f.write(b'"%s",%s,public\r\n' % (comment.encode(), address.encode()))

    def collect(self, n):
        """One collection with every printer answering from its fixture n."""
        state = os.path.join(self.dir, "printers-%d" % n)
        printers = []
        for address, name, _ in self.printers:
            data = os.path.join(self.dir, "%s.%d.snmprec" % (name, n))
            with open(os.path.join(FIXTURES, "%s.%d.snmprec" % (name, n)), "rb") as src:
                with open(data, "wb") as dst:
                    dst.write(src.read())
            printers.append(address + "=" + data)
        subprocess.run([SIMULATED, "start", state, str(self.port)] + printers, check=True)
        try:
            run = subprocess.run([QIVOR, "--collect", "list.csv"], cwd=self.dir,
                                 capture_output=True, timeout=120)
        finally:
            subprocess.run([SIMULATED, "stop", state], check=True)
        self.assertEqual(run.returncode, 0, run.stderr.decode("utf-8", "replace"))

    def usage(self):
        """The usage CSV after two collections."""
        self.collect(1)
        self.collect(2)
        usage = subprocess.run([QIVOR, "--usage", "--output", "usage.csv"], cwd=self.dir,
                               capture_output=True, timeout=60)
        self.assertEqual(usage.returncode, 0, usage.stderr.decode("utf-8", "replace"))
        with open(os.path.join(self.dir, "usage.csv"), "rb") as f:
            return f.read()

    def test_pages_by_colour_and_sides(self):
        self.prepare(PRINTERS)
        self.assertEqual(
            self.usage(),
            HEADER +
            b'127.0.0.61,"colour","KORVELT C-7000","prn-colour",15000,15900,900,600,300,400,2\r\n'
            b'127.0.0.62,"maker","KORVELT HP-M4","prn-maker",40000,40300,300,250,50,,2\r\n'
            b'127.0.0.63,"plain","KORVELT KP-300","prn-plain",7000,7120,120,,,,2\r\n'
            b'127.0.0.64,"replaced","KORVELT C-7000","prn-replaced",20000,26000,0,0,0,0,2\r\n')

        # Each reading keeps every counter the printer gave, the unit and the serial.
        history = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.dir, "QIVOR-history.db"),
                                  uri=True)
        rows = history.execute(
            "SELECT r.address, p.impressions, p.mono, p.color, p.two_sided, p.sheets, p.unit,"
            " p.serial FROM reading r LEFT JOIN page_count p ON p.reading = r.id"
            " ORDER BY r.id").fetchall()
        history.close()
        self.assertEqual(rows[:4], [
            ("127.0.0.61", 15000, 9000, 6000, 6000, 12000, 7, b"KVC7-000123"),
            ("127.0.0.62", None, 30000, 10000, None, None, 7, b"JPBH000777"),
            ("127.0.0.63", None, None, None, None, None, 7, b""),
            ("127.0.0.64", 20000, 12000, 8000, 8000, 16000, 7, b"KVC7-000200"),
        ])

    # One test per row of the makers' table: the colour printer's Mono and Color
    # Pages are the increases of that maker's counters; the monochrome one has no
    # colour counter, so its Color Pages stay empty (never 0).
    def check_maker(self, maker, parallel=None):
        self.prepare(MAKER_PRINTERS[maker], parallel)
        self.assertEqual(self.usage(), HEADER + MAKER_USAGE[maker])

    def test_hp_counters(self):
        self.check_maker("hp")

    def test_ricoh_counters(self):
        # Rows of other types (machine total, copier and printer black and white)
        # count no monochrome page twice.
        self.check_maker("ricoh")

    def test_brother_counters(self):
        # Printer and copier pages of each colour added up; the function totals not.
        self.check_maker("brother")

    def test_makers_counters_in_a_wide_collection(self):
        # The wide engine replays the same reading (the table walks included).
        printers = sum((MAKER_PRINTERS[maker] for maker in MAKERS), [])
        self.prepare(printers, parallel=16)
        self.assertEqual(self.usage(), HEADER + b"".join(MAKER_USAGE[m] for m in MAKERS))

if __name__ == "__main__":
    QIVOR = sys.argv[1]
    SIMULATED = os.path.join(sys.argv[2], "simulated-printers")
    FIXTURES = sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
