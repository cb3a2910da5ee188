"""QIVOR's metrics and JSON output read by the real consumers: the built QIVOR
collects simulated printers (snmpsimd on loopback), then promtool checks the
metrics, a real node_exporter serves them through its textfile collector, and
Python's json reads the JSON reports next to the CSV ones.

Run with Debian's interpreter:
  /usr/bin/python3 metrics_test.py QIVOR SOURCE_DIR
"""

import csv
import io
import json
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

QIVOR = None
SOURCE = None
SIMULATED = None
PROMTOOL = "/usr/bin/promtool"
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"

# A printer whose texts carry everything the format has to escape: quotes,
# backslashes, a line break, and Shift-JIS (sent as the printer's own bytes).
HOSTILE_ADDRESS = "127.0.0.51"
HOSTILE_NAME = 'say "hi" \\ back\nslash'
HOSTILE_MODEL = "複合機 \"Ｘ\" \\ モデル"
HOSTILE_LOCATION = "２階\\東"
HOSTILE_COMMENT = '総務部 "A" \\ 窓側'
HOSTILE_SUPPLY = 'ブラック "K" \\ トナー'
# The query shows a control character of a printer's text by its code.
HOSTILE_NAME_STORED = HOSTILE_NAME.replace("\n", "<0x0A>")


def hex_cp932(text):
    return text.encode("cp932").hex()


HOSTILE_SNMPREC = "\n".join([
    "1.3.6.1.2.1.1.1.0|4|Hostile printer",
    "1.3.6.1.2.1.1.5.0|4x|" + hex_cp932(HOSTILE_NAME),
    "1.3.6.1.2.1.1.6.0|4x|" + hex_cp932(HOSTILE_LOCATION),
    "1.3.6.1.2.1.25.3.2.1.3.1|4x|" + hex_cp932(HOSTILE_MODEL),
    "1.3.6.1.2.1.25.3.2.1.5.1|2|2",
    "1.3.6.1.2.1.25.3.5.1.1.1|2|3",
    "1.3.6.1.2.1.25.3.5.1.2.1|4x|00",
    "1.3.6.1.2.1.43.10.2.1.4.1.1|65|4242",
    "1.3.6.1.2.1.43.11.1.1.6.1.1|4x|" + hex_cp932(HOSTILE_SUPPLY),
    "1.3.6.1.2.1.43.11.1.1.8.1.1|2|200",
    "1.3.6.1.2.1.43.11.1.1.9.1.1|2|50",
    "1.3.6.1.2.1.43.18.1.1.8.1|4|Ready",
    "",
])

SAMPLE = re.compile(r'^([a-z_]+)(?:\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-z_]+)="((?:[^"\\]|\\.)*)"')


def unescape(value):
    return re.sub(r'\\(.)', lambda m: "\n" if m.group(1) == "n" else m.group(1), value)


def parse_samples(text):
    """Every sample line as (name, {label: value}, value). A label with an empty
    value is the same as none to Prometheus: QIVOR leaves it out, node_exporter
    puts it in where other series of the family have it."""
    samples = []
    for line in text.splitlines():
        if line.startswith("#") or not line:
            continue
        match = SAMPLE.match(line)
        if match is None:
            raise AssertionError("not a sample line: %r" % line)
        labels = {k: unescape(v) for k, v in LABEL.findall(match.group(2) or "") if v}
        samples.append((match.group(1), labels, float(match.group(3))))
    return samples


def labels_of(samples, family, **labels):
    found = [l for n, l, _ in samples
             if n == family and all(l.get(k) == v for k, v in labels.items())]
    if len(found) != 1:
        raise AssertionError("%s%r: %d samples" % (family, labels, len(found)))
    return found[0]


def find(samples, family, **labels):
    found = [value for n, l, value in samples
             if n == family and all(l.get(k) == v for k, v in labels.items())]
    if len(found) != 1:
        raise AssertionError("%s%r: %d samples" % (family, labels, len(found)))
    return found[0]


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Office:
    """A working folder with QIVOR.ini, a list and simulated printers."""

    def __init__(self, test, printers, comments, metrics_file=None):
        self.work = tempfile.TemporaryDirectory()
        test.addCleanup(self.work.cleanup)
        self.dir = self.work.name
        os.chmod(self.dir, 0o755)  # snmpsimd reads its data as nobody when started as root
        addresses = [address for address, _ in printers]
        self.port = int(subprocess.run([SIMULATED, "free-port"] + addresses, check=True,
                                       capture_output=True).stdout)
        with open(os.path.join(self.dir, "QIVOR.ini"), "w") as f:
            f.write("[AppParam]\nTimeOut=1\nRetry=0\nSnmpPort=%d\nDefalutSavePath=%s\n"
                    "Supplies=YES\nFilter_Enable=OFF\n" % (self.port, self.dir))
            if metrics_file:
                f.write("MetricsFile=%s\n" % metrics_file)
        with open(os.path.join(self.dir, "list.csv"), "wb") as f:
            for address, _ in printers:
                comment = comments.get(address, "").replace('"', '""')
                f.write(b'"' + comment.encode("cp932") + b'",' + address.encode() + b",public\r\n")
        self.agents = []
        for address, data in printers:
            if data is not None:
                self.agents.append(address + "=" + data)
        self.test = test

    def collect(self, umask=0o022):
        state = os.path.join(self.dir, "printers")
        if self.agents:
            subprocess.run([SIMULATED, "start", state, str(self.port)] + self.agents, check=True)
        try:
            run = subprocess.run([QIVOR, "--collect", "list.csv"], cwd=self.dir,
                                 capture_output=True, timeout=300,
                                 preexec_fn=lambda: os.umask(umask))
        finally:
            if self.agents:
                subprocess.run([SIMULATED, "stop", state], check=True)
        self.test.assertEqual(run.returncode, 0, run.stderr.decode("utf-8", "replace"))

    def qivor(self, *args):
        run = subprocess.run([QIVOR] + list(args), cwd=self.dir, capture_output=True,
                             timeout=60)
        self.test.assertEqual(run.returncode, 0, run.stderr.decode("utf-8", "replace"))
        return run.stdout


def demo_office(test, metrics_file=None):
    printers = []
    with open(os.path.join(SOURCE, "demo", "printers.map")) as f:
        for line in f:
            fields = line.split()
            if fields and not fields[0].startswith("#"):
                printers.append((fields[0],
                                 os.path.join(SOURCE, "demo", "printers", fields[1] + ".snmprec")))
    printers.append(("127.0.0.18", None))  # nothing answers there
    return Office(test, printers, {"127.0.0.11": "受付", "127.0.0.14": "製造 1F"}, metrics_file)


def hostile_office(test):
    office = Office(test, [(HOSTILE_ADDRESS, None)], {HOSTILE_ADDRESS: HOSTILE_COMMENT})
    data = os.path.join(office.dir, "hostile.snmprec")
    with open(data, "w") as f:
        f.write(HOSTILE_SNMPREC)
    office.agents = [HOSTILE_ADDRESS + "=" + data]
    return office


# The one lint finding allowed: the days left carry "days" in their name on purpose.
DAYS_LINT = b'qivor_printer_supply_days_left use base unit "seconds" instead of "days"\n'


def promtool_check(test, text):
    run = subprocess.run([PROMTOOL, "check", "metrics"], input=text, capture_output=True)
    # promtool lints as well (exit 3 for lint findings alone); a parse error is 1.
    said = run.stdout + run.stderr
    if run.returncode == 3 and said == DAYS_LINT:
        return
    test.assertEqual(run.returncode, 0, said.decode("utf-8", "replace") + text.decode())


def conditions_of(samples, address):
    return {l["condition"]: v for n, l, v in samples
            if n == "qivor_printer_condition" and l["address"] == address}


class MetricsTest(unittest.TestCase):
    def test_demo_collection_passes_promtool_with_the_collection_values(self):
        office = demo_office(self)
        office.collect()
        text = office.qivor("--metrics")
        promtool_check(self, text)
        self.assertTrue(text.endswith(b"# EOF\n"))
        samples = parse_samples(text.decode("utf-8"))
        self.assertEqual(find(samples, "qivor_printer_up", address="127.0.0.11"), 1)
        self.assertEqual(find(samples, "qivor_printer_up", address="127.0.0.18"), 0)
        self.assertEqual(find(samples, "qivor_printer_pages_total", address="127.0.0.14"), 310455)
        self.assertEqual(find(samples, "qivor_printer_supply_level_ratio", address="127.0.0.14",
                              supply="1", description="Black Toner Cartridge"), 0.05)
        self.assertEqual(find(samples, "qivor_printer_info", address="127.0.0.14",
                              name="PRN-SEIZO-03", model="Printer NX-200", comment="製造 1F"), 1)
        # Class, type and colorant as read: the waste box gave its type only.
        self.assertEqual(labels_of(samples, "qivor_printer_supply_level_ratio",
                                   address="127.0.0.15", supply="1"),
                         {"address": "127.0.0.15", "supply": "1",
                          "description": "シアントナー", "class": "consumed", "type": "toner",
                          "colorant": "cyan"})
        self.assertEqual(labels_of(samples, "qivor_printer_supply_level_ratio",
                                   address="127.0.0.14", supply="2"),
                         {"address": "127.0.0.14", "supply": "2",
                          "description": "Waste Toner Container", "type": "wasteToner"})
        # All fifteen conditions of every printer that gave its error state.
        jammed = conditions_of(samples, "127.0.0.12")
        self.assertEqual(len(jammed), 15)
        self.assertEqual({c for c, v in jammed.items() if v == 1}, {"jammed", "inputTrayMissing"})
        self.assertEqual(conditions_of(samples, "127.0.0.13")["noPaper"], 1)
        self.assertEqual(sum(conditions_of(samples, "127.0.0.15").values()), 0)
        # The silent printer has no count, no supplies and no conditions.
        self.assertFalse([s for s in samples if s[1].get("address") == "127.0.0.18"
                          and s[0] != "qivor_printer_up" and s[0] != "qivor_printer_info"])
        self.assertEqual(find(samples, "qivor_collection_printers", result="silent"), 1)
        stamp = find(samples, "qivor_collection_timestamp_seconds")
        self.assertLess(abs(stamp - time.time()), 600)
        # --output writes the same bytes to a file others can read.
        office.qivor("--metrics", "--output", "out.prom")
        path = os.path.join(office.dir, "out.prom")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), text)
        self.assertEqual(os.stat(path).st_mode & 0o444, 0o444)

    def test_quotes_backslashes_line_breaks_and_shift_jis_are_escaped(self):
        office = hostile_office(self)
        office.collect()
        text = office.qivor("--metrics")
        promtool_check(self, text)
        samples = parse_samples(text.decode("utf-8"))
        self.assertEqual(find(samples, "qivor_printer_info", address=HOSTILE_ADDRESS,
                              name=HOSTILE_NAME_STORED, model=HOSTILE_MODEL, comment=HOSTILE_COMMENT),
                         1)
        self.assertEqual(find(samples, "qivor_printer_supply_level_ratio",
                              address=HOSTILE_ADDRESS, description=HOSTILE_SUPPLY), 0.25)

    def test_node_exporter_serves_the_file_each_collection_writes(self):
        # The collection writes the file under a strict umask; node_exporter runs
        # as another user (nobody) and reads it all the same.
        textfiles = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, textfiles)
        os.chmod(textfiles, 0o755)
        path = os.path.join(textfiles, "qivor.prom")
        office = demo_office(self, metrics_file=path)
        office.collect(umask=0o077)
        with open(path, "rb") as f:
            written = f.read()
        promtool_check(self, written)
        samples = parse_samples(written.decode("utf-8"))
        # What only the collection knows: the location, the time its queries took.
        self.assertEqual(find(samples, "qivor_printer_info", address="127.0.0.14",
                              location="Plant A 1F"), 1)
        self.assertGreater(find(samples, "qivor_collection_duration_seconds"), 0)
        self.assertEqual(find(samples, "qivor_collection_printers", result="answered"), 7)
        # --metrics writes the same from the history, the clock's second aside.
        from_history = parse_samples(office.qivor("--metrics").decode("utf-8"))
        stamp = "qivor_collection_timestamp_seconds"
        self.assertEqual(sorted((n, sorted(l.items()), v) for n, l, v in samples if n != stamp),
                         sorted((n, sorted(l.items()), v) for n, l, v in from_history
                                if n != stamp))
        self.assertLessEqual(abs(find(samples, stamp) - find(from_history, stamp)), 2)

        port = free_tcp_port()
        exporter = subprocess.Popen(
            ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
             NODE_EXPORTER, "--web.listen-address=127.0.0.1:%d" % port,
             "--collector.disable-defaults", "--collector.textfile",
             "--collector.textfile.directory=" + textfiles],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(exporter.wait)
        self.addCleanup(exporter.terminate)
        body = None
        deadline = time.monotonic() + 30
        while body is None:
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port,
                                            timeout=5) as reply:
                    body = reply.read().decode("utf-8")
            except OSError:
                if exporter.poll() is not None or time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        scraped = [s for s in parse_samples(body) if s[0].startswith("qivor_")
                   or s[0] == "node_textfile_scrape_error"]
        self.assertEqual(find(scraped, "node_textfile_scrape_error"), 0)
        self.assertEqual(find(scraped, "qivor_printer_up", address="127.0.0.12"), 1)
        self.assertEqual(find(scraped, "qivor_printer_up", address="127.0.0.18"), 0)
        self.assertEqual(find(scraped, "qivor_printer_pages_total", address="127.0.0.14"), 310455)
        self.assertEqual(find(scraped, "qivor_printer_info", address="127.0.0.11",
                              comment="受付"), 1)
        self.assertEqual(find(scraped, "qivor_printer_condition", address="127.0.0.12",
                              condition="jammed"), 1)
        self.assertEqual(find(scraped, "qivor_printer_supply_level_ratio", address="127.0.0.15",
                              supply="1", type="toner", colorant="cyan"), 0.4)
        # Every series of the file, with its value, is in the scrape.
        self.assertEqual(sorted((n, sorted(l.items()), v) for n, l, v in samples),
                         sorted((n, sorted(l.items()), v) for n, l, v in scraped
                                if n.startswith("qivor_")))


class DaysLeftTest(unittest.TestCase):
    def test_days_left_agree_in_the_file_the_status_and_the_metrics(self):
        # Two collections a fortnight apart (the first moved back in the
        # history), the toner falling from 75 % to 50 % in between.
        textfiles = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, textfiles)
        path = os.path.join(textfiles, "qivor.prom")
        office = hostile_office(self)
        with open(os.path.join(office.dir, "QIVOR.ini"), "a") as f:
            f.write("MetricsFile=%s\n" % path)
        data = office.agents[0].split("=", 1)[1]
        with open(data, "w") as f:
            f.write(HOSTILE_SNMPREC.replace("43.11.1.1.9.1.1|2|50", "43.11.1.1.9.1.1|2|150"))
        office.collect()
        history = sqlite3.connect(os.path.join(office.dir, "QIVOR-history.db"))
        with history:
            history.execute("UPDATE collection SET time = datetime(time, '-14 days')")
        history.close()
        with open(data, "w") as f:
            f.write(HOSTILE_SNMPREC.replace("43.11.1.1.9.1.1|2|50", "43.11.1.1.9.1.1|2|100"))
        office.collect()

        status = csv_rows(office.qivor("--status"))
        self.assertEqual(len(status), 1)
        days = int(status[0]["Days Left"])
        self.assertGreater(days, 20)
        self.assertLess(days, 30)
        status_json = json.loads(office.qivor("--status", "--json").decode("utf-8"))
        self.assertEqual(status_json[0]["Days Left"], days)
        with open(path, "rb") as f:
            written = f.read()
        promtool_check(self, written)
        for text in (written, office.qivor("--metrics")):
            samples = parse_samples(text.decode("utf-8"))
            self.assertEqual(find(samples, "qivor_printer_supply_days_left",
                                  address=HOSTILE_ADDRESS, supply="1"), days)
            self.assertEqual(find(samples, "qivor_printer_supply_level_ratio",
                                  address=HOSTILE_ADDRESS, supply="1"), 0.5)


def csv_rows(data):
    return list(csv.DictReader(io.StringIO(data.decode("cp932"), newline="")))


def as_csv_cell(value):
    return "" if value is None else str(value)


class JsonTest(unittest.TestCase):
    def assert_agrees(self, json_rows, csv_rows_):
        self.assertEqual(len(json_rows), len(csv_rows_))
        for j, c in zip(json_rows, csv_rows_):
            self.assertEqual(list(j.keys()), list(c.keys()))
            for key, value in j.items():
                # The CSV guards cells a spreadsheet would run with an apostrophe.
                cell = c[key]
                if cell.startswith("'") and cell[1:2] in ("=", "+", "-", "@"):
                    cell = cell[1:]
                self.assertEqual(as_csv_cell(value), cell, key)

    def test_usage_json_agrees_with_the_csv(self):
        office = hostile_office(self)
        office.collect()
        office.collect()
        rows = json.loads(office.qivor("--usage", "--json").decode("utf-8"))
        self.assertEqual(rows[0]["IP Address"], HOSTILE_ADDRESS)
        self.assertEqual(rows[0]["System Name"], HOSTILE_NAME_STORED)
        self.assertEqual(rows[0]["Last Count"], 4242)
        self.assert_agrees(rows, csv_rows(office.qivor("--usage")))
        office.qivor("--usage", "--json", "--from", "2000-01-01", "--output", "usage.json")
        with open(os.path.join(office.dir, "usage.json"), "rb") as f:
            self.assertEqual(json.loads(f.read().decode("utf-8")), rows)

    def test_status_json_agrees_with_the_csv(self):
        office = demo_office(self)
        office.collect()
        rows = json.loads(office.qivor("--status", "--json").decode("utf-8"))
        self.assert_agrees(rows, csv_rows(office.qivor("--status")))
        low = [r for r in rows if r["IP Address"] == "127.0.0.14"]
        self.assertEqual(low[0]["Warning"], "LOW")
        silent = [r for r in rows if r["IP Address"] == "127.0.0.18"]
        self.assertEqual(silent[0]["Supply"], None)

    def test_a_silent_printer_has_null_counts(self):
        office = Office(self, [("127.0.0.52", None)], {"127.0.0.52": "=1+2"})
        office.collect()
        rows = json.loads(office.qivor("--usage", "--json").decode("utf-8"))
        self.assertEqual(rows[0]["First Count"], None)
        self.assertEqual(rows[0]["Comment"], "=1+2")  # no spreadsheet apostrophe
        self.assert_agrees(rows, csv_rows(office.qivor("--usage")))


if __name__ == "__main__":
    QIVOR = sys.argv[1]
    SOURCE = sys.argv[2]
    SIMULATED = os.path.join(SOURCE, "scripts", "simulated-printers")
    unittest.main(argv=sys.argv[:1], verbosity=2)
