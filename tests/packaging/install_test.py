#!/usr/bin/env python3
"""Installs the build into a temporary prefix and looks at what a user gets:
the programs answering without a display, man pages that render without a
warning, desktop entries that validate, and a Debian package whose
dependencies come from the binaries. Tools that are missing skip their checks.

Environment: TOOLS_BUILD_DIR (the build folder), TOOLS_VERSION, QIVOR_VERSION.
"""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["TOOLS_BUILD_DIR"]
VERSION = os.environ["TOOLS_VERSION"]
# QIVOR shows a version of its own; the other programs show the package's.
PROGRAM_VERSIONS = {"QIVOR": os.environ["QIVOR_VERSION"]}
PROGRAMS = ["QIVOR", "zorp", "VOS_IP_Setup"]
DESKTOP_ENTRIES = ["qivor.desktop", "vos-ip-setup.desktop"]

INSTALLED = (
    ["bin/" + p for p in PROGRAMS]
    + ["share/man/man1/%s.1.gz" % p for p in PROGRAMS]
    + ["share/applications/" + d for d in DESKTOP_ENTRIES]
    + ["share/icons/hicolor/scalable/apps/qivor.svg",
       "share/icons/hicolor/scalable/apps/vos-ip-setup.svg",
       "share/printer-tools/demo/QIVOR.ini",
       "share/printer-tools/demo/printers.csv",
       "share/printer-tools/demo/printers/ready.snmprec",
       "share/doc/printer-tools/examples/qivor-collect.service",
       "share/doc/printer-tools/examples/qivor-collect.timer",
       "share/doc/printer-tools/examples/qivor-collect.cron",
       "share/doc/printer-tools/copyright",
       "share/doc/printer-tools/changelog.gz"])


def without_display():
    env = dict(os.environ, LC_ALL="C.UTF-8")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


class InstallIntoPrefix(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="tools-install-")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_every_file_is_installed(self):
        missing = [f for f in INSTALLED if not os.path.isfile(self.path(f))]
        self.assertEqual(missing, [])
        for program in PROGRAMS:
            self.assertTrue(os.access(self.path("bin/" + program), os.X_OK), program)

    def test_installed_programs_answer_without_a_display(self):
        for program in PROGRAMS:
            binary = self.path("bin/" + program)
            version = subprocess.run([binary, "--version"], capture_output=True, text=True,
                                     env=without_display())
            self.assertEqual((version.returncode, version.stdout, version.stderr),
                             (0, "%s %s\n" % (program, PROGRAM_VERSIONS.get(program, VERSION)), ""))
            usage = subprocess.run([binary, "--help"], capture_output=True, text=True,
                                   env=without_display())
            self.assertEqual(usage.returncode, 0, program)
            self.assertIn("使い方", usage.stdout)
            self.assertIn("--version", usage.stdout)

    def test_man_pages_render_without_warnings(self):
        if shutil.which("groff") is None:
            self.skipTest("groff is not installed")
        for program in PROGRAMS:
            with gzip.open(self.path("share/man/man1/%s.1.gz" % program), "rb") as page:
                source = page.read()
            for width in ("80", "60"):
                rendered = subprocess.run(
                    ["groff", "-k", "-ww", "-z", "-man", "-Tutf8", "-rLL=%sn" % width],
                    input=source, capture_output=True)
                self.assertEqual((rendered.returncode, rendered.stderr.decode()), (0, ""),
                                 program + " at width " + width)
            if shutil.which("man") is not None:
                shown = subprocess.run(
                    ["man", "--warnings", "-E", "UTF-8", "-l",
                     self.path("share/man/man1/%s.1.gz" % program)],
                    capture_output=True, env=dict(without_display(), MANWIDTH="80"))
                self.assertEqual((shown.returncode, shown.stderr.decode()), (0, ""), program)
                self.assertIn(program, shown.stdout.decode())

    def man_source(self, program):
        with gzip.open(self.path("share/man/man1/%s.1.gz" % program), "rt",
                       encoding="utf-8") as page:
            return page.read().replace("\\-", "-").replace("\\%", "").replace("\\:", "")

    def test_man_pages_describe_every_option_of_the_usage(self):
        option = re.compile(r"(?<![\w-])(--[a-z][a-z-]*|-[A-Za-z?](?!\w))")
        for program in PROGRAMS:
            usage = subprocess.run([self.path("bin/" + program), "--help"], capture_output=True,
                                   text=True, env=without_display()).stdout
            page = self.man_source(program)
            missing = sorted(o for o in set(option.findall(usage)) if o not in page)
            self.assertEqual(missing, [], program)

    def test_qivor_man_page_describes_the_history(self):
        page = self.man_source("QIVOR")
        for word in ("QIVOR-history.db", "History=NO", "Supplies", "SupplyWarnPercent",
                     "AttachUsage", "QIVOR_usage_", "DefalutSavePath"):
            self.assertIn(word, page)
        exit_statuses = page[page.index(".SH 終了ステータス"):]
        exit_statuses = exit_statuses[:exit_statuses.index("\n.SH ", 1)]
        self.assertIn("収集履歴", exit_statuses)

    def test_desktop_entries_validate_and_name_installed_icons(self):
        for entry in DESKTOP_ENTRIES:
            path = self.path("share/applications/" + entry)
            with open(path, encoding="utf-8") as f:
                keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
            self.assertTrue(os.path.isfile(
                self.path("share/icons/hicolor/scalable/apps/%s.svg" % keys["Icon"])), entry)
            if shutil.which("desktop-file-validate") is not None:
                checked = subprocess.run(["desktop-file-validate", path], capture_output=True,
                                         text=True)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                self.assertNotIn("error", checked.stdout + checked.stderr)

    def test_qivor_entry_starts_the_window_in_a_folder_per_user(self):
        with open(self.path("share/applications/qivor.desktop"), encoding="utf-8") as f:
            exec_line = next(l for l in f if l.startswith("Exec="))[len("Exec="):].strip()
        # The entry's own escapes, then its quoting, which is the shell's.
        command = exec_line.replace("\\\\", "\\")
        home = tempfile.mkdtemp(prefix="tools-home-")
        try:
            fake_bin = os.path.join(home, "bin")
            os.mkdir(fake_bin)
            with open(os.path.join(fake_bin, "QIVOR"), "w") as f:
                f.write('#!/bin/sh\nprintf "%s|%s\\n" "$1" "$2"\n')
            os.chmod(os.path.join(fake_bin, "QIVOR"), 0o755)
            env = dict(os.environ, HOME=home, PATH=fake_bin + ":/usr/bin:/bin")
            env.pop("XDG_CONFIG_HOME", None)
            run = subprocess.run(["sh", "-c", 'eval "exec $0"', command], capture_output=True,
                                 text=True, env=env)
            folder = os.path.join(home, ".config", "QIVOR")
            self.assertEqual(run.stdout, "-C|%s\n" % folder, run.stderr)
            self.assertTrue(os.path.isdir(folder))
        finally:
            shutil.rmtree(home)


@unittest.skipUnless(all(shutil.which(t) for t in ("cpack", "dpkg-deb", "dpkg-shlibdeps")),
                     "cpack, dpkg-deb or dpkg-shlibdeps missing")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="tools-deb-")
        subprocess.run(["cpack", "-G", "DEB", "-B", cls.out, "--config",
                        os.path.join(BUILD, "CPackConfig.cmake")], check=True, cwd=BUILD,
                       stdout=subprocess.DEVNULL)
        debs = [f for f in os.listdir(cls.out) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.out, debs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True,
                              text=True, check=True).stdout.strip()

    def test_dependencies_come_from_the_binaries(self):
        self.assertEqual(self.field("Package"), "printer-tools")
        self.assertEqual(self.field("Version"), VERSION)
        depends = self.field("Depends")
        for library in ("libc6", "libqt6widgets6", "libsnmp", "libssl3", "qt6-qpa-plugins",
                        "qt6-translations-l10n"):
            self.assertIn(library, depends)
        contents = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                  check=True).stdout
        for relative in INSTALLED:
            self.assertIn("./usr/" + relative, contents)

    def test_copyright_names_the_licence(self):
        with tempfile.TemporaryDirectory() as unpacked:
            subprocess.run(["dpkg-deb", "-x", self.deb, unpacked], check=True)
            with open(os.path.join(unpacked, "usr/share/doc/printer-tools/copyright"),
                      encoding="utf-8") as copyright_file:
                text = copyright_file.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                        "copyright-format/1.0/\n"))
        self.assertIn("\nLicense: GPL-3+\n", text)
        self.assertIn("/usr/share/common-licenses/GPL-3", text)

    def test_lintian_reports_no_errors(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        checked = subprocess.run(["lintian", "--fail-on", "error", self.deb],
                                 capture_output=True, text=True)
        print(checked.stdout)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
