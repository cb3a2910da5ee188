"""The report mail against a real SMTP server (aiosmtpd) on a free loopback port.

Run with Debian's interpreter: /usr/bin/python3 report_mail_test.py DRIVER
"""

import datetime
import email
import email.header
import email.policy
import email.utils
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

DRIVER = None
CONNECT_ERROR = "送信サーバに接続できません。"
SEND_ERROR = "送信に失敗しました。"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cp932(text):
    return text.encode("cp932")


def decoded_header(value, codec):
    """The header's text with its encoded words decoded and nothing added between them."""
    words = email.header.decode_header(value)
    return "".join(w.decode(codec) if isinstance(w, bytes) else w for w, _ in words)


class Recorder:
    """Keeps every message the server accepted."""

    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append(
            {
                "from": envelope.mail_from,
                "to": list(envelope.rcpt_tos),
                "data": envelope.original_content,
                "tls": session.ssl is not None,
            }
        )
        return "250 OK"


class ServerCase(unittest.TestCase):
    def start(self, **smtp_options):
        self.recorder = Recorder()
        self.port = free_port()
        self.controller = Controller(
            self.recorder, hostname="127.0.0.1", port=self.port, **smtp_options
        )
        self.controller.start()
        self.addCleanup(self.controller.stop)

    def send(self, server="127.0.0.1", sender=b"qivor@example.com", to=b"a@example.com",
             subject=b"[QIVOR]Report", body=b"Report File.", attach=(), extra=(), env=None):
        args = [DRIVER, "--server", server, "--port", str(self.port),
                "--from", sender, "--to", to, "--subject", subject, "--body", body]
        for path in attach:
            args += ["--attach", path]
        args += extra
        base = {k: v for k, v in os.environ.items()
                if k not in ("QIVOR_SMTP_USER", "QIVOR_SMTP_PASSWORD", "SSL_CERT_FILE")}
        run = subprocess.run(args, capture_output=True, timeout=60, env={**base, **(env or {})})
        return run.stdout.decode("utf-8")


class PlainMailTest(ServerCase):
    def setUp(self):
        self.start()
        # A comma in the folder's name is part of every attachment's path.
        self.folder = tempfile.TemporaryDirectory(suffix=",save")
        self.addCleanup(self.folder.cleanup)

    def attachment(self, name, size):
        path = os.path.join(self.folder.name, name)
        data = os.urandom(size)
        with open(path, "wb") as f:
            f.write(data)
        return path, data

    def test_envelope_headers_body_and_attachments_arrive_intact(self):
        files = [self.attachment(f"list{n}.csv", n) for n in (0, 57, 58)]
        subject = "[QIVOR]日報テスト"
        body = ".starts with a dot\r\n日本語の本文\r\n..two dots\r\n"
        out = self.send(sender=b"QIVOR <qivor@example.com>",
                        to=b"<a@example.com>\r\n<b@example.com>",
                        subject=cp932(subject), body=cp932(body),
                        attach=[p for p, _ in files])
        self.assertEqual(out, "")
        self.assertEqual(len(self.recorder.messages), 1)
        got = self.recorder.messages[0]
        self.assertEqual(got["from"], "qivor@example.com")
        self.assertEqual(got["to"], ["a@example.com", "b@example.com"])

        message = email.message_from_bytes(got["data"], policy=email.policy.compat32)
        self.assertEqual(decoded_header(message["Subject"], "iso-2022-jp"), subject)
        self.assertEqual(message["From"], "QIVOR <qivor@example.com>")
        self.assertEqual(message["To"], "<a@example.com><b@example.com>")
        # Date in the local zone, close to now; a Message-ID on the sender's domain.
        date = email.utils.parsedate_to_datetime(message["Date"])
        self.assertIsNotNone(date.tzinfo)
        now = datetime.datetime.now(datetime.timezone.utc)
        self.assertLess(abs((now - date).total_seconds()), 600)
        self.assertEqual(date.utcoffset(), now.astimezone().utcoffset())
        self.assertRegex(message["Message-ID"], r"^<\d{14}\.[0-9a-f]{16}@example\.com>$")
        parts = message.get_payload()
        self.assertEqual(len(parts), 1 + len(files))
        text = parts[0].get_payload(decode=True).decode("iso-2022-jp")
        self.assertEqual(text, body)
        for part, (path, data) in zip(parts[1:], files):
            self.assertEqual(part.get_filename(), os.path.basename(path))
            self.assertEqual(part.get_payload(decode=True), data)

    def test_half_width_katakana_stay_half_width(self):
        subject = "ﾚﾎﾟｰﾄ: 日報"
        self.assertEqual(self.send(subject=cp932(subject), body=cp932("ｶﾅ")), "")
        message = email.message_from_bytes(self.recorder.messages[0]["data"])
        self.assertEqual(decoded_header(message["Subject"], "iso2022_jp_ext"), subject)
        self.assertEqual(message.get_payload(decode=True).decode("iso2022_jp_ext"), "ｶﾅ\r\n")

    def test_recipients_separated_by_semicolons(self):
        out = self.send(to=b"a@example.com;b@example.com")
        self.assertEqual(out, "")
        got = self.recorder.messages[0]
        self.assertEqual(got["to"], ["a@example.com", "b@example.com"])
        message = email.message_from_bytes(got["data"], policy=email.policy.compat32)
        self.assertFalse(message.is_multipart())
        self.assertEqual(message.get_payload(decode=True), b"Report File.\r\n")
        self.assertFalse(got["tls"])

    def test_host_name_and_a_new_message_id_for_each_mail(self):
        self.assertEqual(self.send(server="localhost"), "")
        self.assertEqual(self.send(), "")
        ids = [email.message_from_bytes(m["data"])["Message-ID"] for m in self.recorder.messages]
        self.assertEqual(len(ids), 2)
        self.assertNotEqual(ids[0], ids[1])

    def test_missing_attachment_sends_nothing(self):
        out = self.send(attach=["/nonexistent/list.csv"])
        self.assertEqual(out, "MESSAGE: 送信に失敗しました。\n")
        self.assertEqual(self.recorder.messages, [])

    def test_report_off_sends_nothing(self):
        out = self.send(extra=["--disabled"])
        self.assertEqual(out, "")
        self.assertEqual(self.recorder.messages, [])


def make_certificate(folder, name):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-keyout", key, "-out", cert, "-subj", f"/CN={name}",
         "-addext", f"subjectAltName=DNS:{name}",
         "-addext", "basicConstraints=critical,CA:TRUE"],
        check=True, capture_output=True)
    return cert, key


class StartTlsTest(ServerCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.cert, cls.key = make_certificate(cls.folder.name, "localhost")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def start_tls_server(self, offer_tls=True):
        self.logins = []

        def authenticator(server, session, envelope, mechanism, auth_data):
            self.logins.append((auth_data.login, auth_data.password))
            return AuthResult(success=auth_data.password == b"s3cret")

        options = {"authenticator": authenticator, "auth_require_tls": offer_tls}
        if offer_tls:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(self.cert, self.key)
            options["tls_context"] = context
            options["require_starttls"] = True
        self.start(**options)

    def send_auth(self, server="localhost", password="s3cret", trust=True, extra=(),
                  user="reporter"):
        env = {"QIVOR_SMTP_PASSWORD": password}
        if user is not None:
            env["QIVOR_SMTP_USER"] = user
        if trust:
            env["SSL_CERT_FILE"] = self.cert
        return self.send(server=server, env=env,
                         extra=["--submission-port", str(self.port), *extra])

    def test_credentials_go_over_tls(self):
        self.start_tls_server()
        self.assertEqual(self.send_auth(), "")
        self.assertEqual(self.logins, [(b"reporter", b"s3cret")])
        self.assertTrue(self.recorder.messages[0]["tls"])

    def test_wrong_password_is_a_connect_failure(self):
        self.start_tls_server()
        self.assertEqual(self.send_auth(password="wrong"), f"MESSAGE: {CONNECT_ERROR}\n")
        self.assertEqual(self.recorder.messages, [])

    def test_untrusted_or_misnamed_certificate_sends_no_credentials(self):
        self.start_tls_server()
        self.assertEqual(self.send_auth(trust=False), f"MESSAGE: {CONNECT_ERROR}\n")
        self.assertEqual(self.send_auth(server="127.0.0.1"), f"MESSAGE: {CONNECT_ERROR}\n")
        self.assertEqual(self.logins, [])

    def test_no_starttls_offered_sends_no_credentials(self):
        self.start_tls_server(offer_tls=False)
        self.assertEqual(self.send_auth(), f"MESSAGE: {CONNECT_ERROR}\n")
        self.assertEqual(self.logins, [])
        self.assertEqual(self.send_auth(extra=["--allow-plain-auth"]), "")
        self.assertEqual(self.logins, [(b"reporter", b"s3cret")])

    def test_missing_or_overlong_credentials_are_refused(self):
        self.start_tls_server()
        self.assertEqual(self.send_auth(password="p" * 73), f"MESSAGE: {CONNECT_ERROR}\n")
        self.assertEqual(self.send_auth(user="u" * 73), f"MESSAGE: {CONNECT_ERROR}\n")
        self.assertEqual(self.send_auth(user=None), f"MESSAGE: {CONNECT_ERROR}\n")
        self.assertEqual(self.logins, [])
        # 72 bytes each are still taken (and refused here by the server).
        self.assertEqual(self.send_auth(user="u" * 72, password="p" * 72),
                         f"MESSAGE: {CONNECT_ERROR}\n")
        self.assertEqual(self.logins, [(b"u" * 72, b"p" * 72)])


if __name__ == "__main__":
    DRIVER = sys.argv.pop(1)
    unittest.main()
