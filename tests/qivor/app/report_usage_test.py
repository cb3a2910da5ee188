"""The report mail's usage attachment, end to end: the built QIVOR collects a
simulated printer (snmpsimd on loopback) twice with the report on, and a real
SMTP server (aiosmtpd) receives both mails.

Run with Debian's interpreter: /usr/bin/python3 report_usage_test.py QIVOR SCRIPTS_DIR
"""

import email
import email.policy
import os
import socket
import subprocess
import sys
import tempfile
import unittest

from aiosmtpd.controller import Controller

QIVOR = None
SIMULATED = None
ADDRESS = "127.0.0.41"
SNMPREC = """1.3.6.1.2.1.1.1.0|4|KORVELT KP-41 network printer
1.3.6.1.2.1.1.4.0|4|admin@example.jp
1.3.6.1.2.1.1.5.0|4|prn-41
1.3.6.1.2.1.1.6.0|4|2F
1.3.6.1.2.1.25.3.2.1.3.1|4|KORVELT KP-41
1.3.6.1.2.1.25.3.2.1.5.1|2|2
1.3.6.1.2.1.25.3.5.1.1.1|2|3
1.3.6.1.2.1.25.3.5.1.2.1|4x|00
1.3.6.1.2.1.43.10.2.1.4.1.1|65|{count}
1.3.6.1.2.1.43.18.1.1.8.1|4|Ready
"""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append(envelope.original_content)
        return "250 OK"


class ReportUsageTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.dir = self.work.name
        os.chmod(self.dir, 0o755)  # snmpsimd reads its data as nobody when started as root
        self.recorder = Recorder()
        self.smtp_port = free_port()
        self.controller = Controller(self.recorder, hostname="127.0.0.1", port=self.smtp_port)
        self.controller.start()
        self.addCleanup(self.controller.stop)
        self.snmp_port = int(subprocess.run(
            [SIMULATED, "free-port", ADDRESS], check=True, capture_output=True).stdout)
        with open(os.path.join(self.dir, "QIVOR.ini"), "w") as f:
            f.write("[AppParam]\nTimeOut=2\nSnmpPort=%d\nDefalutSavePath=%s\n"
                    "[ReportParam]\nReport=YES\nMailServer=127.0.0.1\nPort=%d\n"
                    "FromAdd=qivor@example.com\nToAdd=admin@example.com\nAttachUsage=YES\n"
                    % (self.snmp_port, self.dir, self.smtp_port))
        with open(os.path.join(self.dir, "list.csv"), "wb") as f:
            f.write(b'"2F",' + ADDRESS.encode() + b",public\r\n")

    def collect(self, count):
        """One collection of the printer answering this page count."""
        state = os.path.join(self.dir, "printer-%d" % count)
        data = os.path.join(self.dir, "printer-%d.snmprec" % count)
        with open(data, "w") as f:
            f.write(SNMPREC.format(count=count))
        subprocess.run([SIMULATED, "start", state, str(self.snmp_port), ADDRESS + "=" + data],
                       check=True)
        try:
            run = subprocess.run([QIVOR, "--collect", "list.csv"], cwd=self.dir,
                                 capture_output=True, timeout=120)
        finally:
            subprocess.run([SIMULATED, "stop", state], check=True)
        self.assertEqual(run.returncode, 0, run.stderr.decode("utf-8", "replace"))

    def usage_attachment(self, raw):
        message = email.message_from_bytes(raw, policy=email.policy.compat32)
        parts = message.get_payload()
        self.assertEqual(len(parts), 3)  # the text, the list, the usage
        names = [part.get_filename() for part in parts[1:]]
        self.assertTrue(names[0].startswith("QIVOR_") and names[0].endswith(".csv"), names)
        self.assertTrue(names[1].startswith("QIVOR_usage_") and names[1].endswith(".csv"), names)
        return parts[2].get_payload(decode=True)

    def test_each_report_carries_the_pages_since_the_one_before(self):
        header = (b"IP Address,Comment,Printer Model,System Name,First Count,Last Count,"
                  b"Pages,Mono Pages,Color Pages,Two-Sided Pages,Collections\r\n")
        self.collect(1000)
        self.collect(1250)
        self.assertEqual(len(self.recorder.messages), 2)
        # The first report: the current month, which holds only the first collection.
        self.assertEqual(self.usage_attachment(self.recorder.messages[0]),
                         header + b'127.0.0.41,"2F","KORVELT KP-41","prn-41",1000,1000,0,,,,1\r\n')
        # The second: from the collection the first report was made from.
        self.assertEqual(self.usage_attachment(self.recorder.messages[1]),
                         header + b'127.0.0.41,"2F","KORVELT KP-41","prn-41",1000,1250,250,,,,2\r\n')


if __name__ == "__main__":
    QIVOR = sys.argv[1]
    SIMULATED = os.path.join(sys.argv[2], "simulated-printers")
    unittest.main(argv=sys.argv[:1], verbosity=2)
