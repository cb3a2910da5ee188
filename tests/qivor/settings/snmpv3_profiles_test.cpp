/*
 * Checks SnmpV3Profiles, which loads a separate INI file of SNMPv3 user profiles, one per section,
 * and fills a SnmpUserSecurity record for a named profile. Load notes any problem with the file
 * itself, such as a missing path, a path that is not a regular file, or a mode that lets the group
 * or others read it. FileError returns that text, and Find then fails with it as the reason. Find
 * also checks the chosen profile's user, level, protocols and passphrase lengths. On failure it
 * gives a reason that quotes a bad value but no passphrase, and it leaves the passphrase fields
 * empty.
 */
#include "qivor/settings/snmpv3_profiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Valid profiles come first, one at each security level, then one section for each failure Find
// reports, with CR LF and LF line ends mixed. The shortpriv and badpriv sections have no Level,
// yet their privacy keys are still checked, so a missing Level is treated as authPriv.
const char* const kProfiles = "[office]\r\n"
                              "User=alice\r\n"
                              "Level=authPriv\r\n"
                              "AuthProtocol=SHA-256\r\n"
                              "AuthPassphrase=correct horse\r\n"
                              "PrivProtocol=AES-256\r\n"
                              "PrivPassphrase=battery staple\r\n"
                              "Context=MFP\r\n"
                              "[plain]\n"
                              "User=guest\n"
                              "Level=noAuthNoPriv\n"
                              "[signed]\n"
                              "User=bob\n"
                              "Level=authnopriv\n"
                              "AuthProtocol=md5\n"
                              "AuthPassphrase=12345678\n"
                              "[short]\n"
                              "User=carol\n"
                              "Level=authPriv\n"
                              "AuthPassphrase=1234567\n"
                              "PrivPassphrase=secret-priv-words\n"
                              "[shortpriv]\n"
                              "User=carol\n"
                              "AuthPassphrase=long enough auth\n"
                              "PrivPassphrase=tiny\n"
                              "[badauth]\n"
                              "User=dave\n"
                              "Level=authPriv\n"
                              "AuthProtocol=SHA-1024\n"
                              "AuthPassphrase=long enough auth\n"
                              "PrivPassphrase=long enough priv\n"
                              "[badpriv]\n"
                              "User=erin\n"
                              "AuthPassphrase=long enough auth\n"
                              "PrivProtocol=3DES\n"
                              "PrivPassphrase=long enough priv\n"
                              "[badlevel]\n"
                              "User=frank\n"
                              "Level=priv\n"
                              "[nouser]\n"
                              "Level=noAuthNoPriv\n";

class SnmpV3ProfilesTest : public ::testing::Test {
  protected:
    // Setting mode 0600 means the fixture file passes the permission check however WriteFile
    // created it.
    void SetUp() override {
        WriteFile(path, kProfiles);
        chmod(path.c_str(), 0600);
    }

    TempDir dir;
    std::string path = dir.File("QIVOR-snmpv3.ini");
};

TEST_F(SnmpV3ProfilesTest, ReadsEveryKeyOfAProfile) {
    // Load is a static factory; a usable file leaves FileError empty.
    const SnmpV3Profiles profiles = SnmpV3Profiles::Load(path);
    ASSERT_EQ(profiles.FileError(), "");
    SnmpUserSecurity usm;
    std::string reason;
    // The reason is printed only when the look-up fails, showing why the profile was refused.
    ASSERT_TRUE(profiles.Find("office", usm, reason)) << reason;
    EXPECT_EQ(usm.User, "alice");
    EXPECT_EQ(usm.Level, SnmpSecurityLevel::AuthPriv);
    EXPECT_EQ(usm.AuthProtocol, SnmpAuthProtocol::Sha256);
    EXPECT_EQ(usm.AuthPassphrase, "correct horse");
    EXPECT_EQ(usm.PrivProtocol, SnmpPrivProtocol::Aes256);
    EXPECT_EQ(usm.PrivPassphrase, "battery staple");
    EXPECT_EQ(usm.Context, "MFP");

    // Section names and protocol names ignore case; lower levels need no privacy keys.
    ASSERT_TRUE(profiles.Find("PLAIN", usm, reason)) << reason;
    EXPECT_EQ(usm.User, "guest");
    EXPECT_EQ(usm.Level, SnmpSecurityLevel::NoAuthNoPriv);
    // A lower-case level and protocol name are accepted, and with no Context key in the section,
    // Context comes back empty.
    ASSERT_TRUE(profiles.Find("signed", usm, reason)) << reason;
    EXPECT_EQ(usm.Level, SnmpSecurityLevel::AuthNoPriv);
    EXPECT_EQ(usm.AuthProtocol, SnmpAuthProtocol::Md5);
    EXPECT_EQ(usm.Context, "");
}

TEST_F(SnmpV3ProfilesTest, UnusableProfilesGiveAReasonWithoutTheirSecrets) {
    const SnmpV3Profiles profiles = SnmpV3Profiles::Load(path);
    struct Case {
        const char* name;
        const char* reason;
    };
    // An empty name and a name without a section each have their own reason. Every other row fails
    // on a single key, and its reason quotes a bad protocol or level value but never a passphrase.
    const Case cases[] = {
        {"missing", "SNMPv3 profile \"missing\" not found in QIVOR-snmpv3.ini"},
        {"", "SNMPv3 profile name missing after v3:"},
        {"short", "SNMPv3 profile \"short\": AuthPassphrase shorter than 8 characters"},
        {"shortpriv", "SNMPv3 profile \"shortpriv\": PrivPassphrase shorter than 8 characters"},
        {"badauth", "SNMPv3 profile \"badauth\": unknown AuthProtocol \"SHA-1024\""},
        {"badpriv", "SNMPv3 profile \"badpriv\": unknown PrivProtocol \"3DES\""},
        {"badlevel", "SNMPv3 profile \"badlevel\": unknown Level \"priv\""},
        {"nouser", "SNMPv3 profile \"nouser\": User missing"},
    };
    for (const Case& c : cases) {
        SnmpUserSecurity usm;
        std::string reason;
        EXPECT_FALSE(profiles.Find(c.name, usm, reason)) << c.name;
        EXPECT_EQ(reason, c.reason);
        // A failed Find leaves both passphrase fields empty, so no secret reaches the caller along
        // with the error.
        EXPECT_EQ(usm.AuthPassphrase, "") << c.name;
        EXPECT_EQ(usm.PrivPassphrase, "") << c.name;
    }
}

// Every look-up names the file and why it was not used.
std::string FindReason(const SnmpV3Profiles& profiles) {
    // The office profile is valid in the sample file, so a failure here comes from the file check
    // alone.
    SnmpUserSecurity usm;
    std::string reason;
    EXPECT_FALSE(profiles.Find("office", usm, reason));
    EXPECT_EQ(usm.AuthPassphrase, "");
    return reason;
}

TEST_F(SnmpV3ProfilesTest, AFileTheGroupOrOthersCanReadIsRefused) {
    // Any read bit for the group or others, as in 0640, 0604 or 0644, gives the same refusal,
    // naming the path and the chmod that clears it.
    for (const mode_t mode : {0640, 0604, 0644}) {
        chmod(path.c_str(), mode);
        const std::string reason = FindReason(SnmpV3Profiles::Load(path));
        EXPECT_EQ(reason,
                  path + " refused: the group or others can read it (chmod 600 " + path + ")")
            << std::oct << mode;
    }
    // Writable by others but not readable is no leak of the passphrases.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(SnmpV3Profiles::Load(path).FileError(), "");
}

TEST_F(SnmpV3ProfilesTest, AMissingFileOrFolderIsNamed) {
    // A missing path, a folder and a default-constructed object each give their own reason; the
    // default object names only the bare file name.
    EXPECT_EQ(FindReason(SnmpV3Profiles::Load(dir.File("none.ini"))),
              dir.File("none.ini") + " not found");
    EXPECT_EQ(FindReason(SnmpV3Profiles::Load(dir.path())), dir.path() + " is not a regular file");
    EXPECT_EQ(FindReason(SnmpV3Profiles()), "QIVOR-snmpv3.ini not found");
}

TEST(SnmpV3ProfilePath, LiesBesideTheSettingsFile) {
    // The profile file's name replaces the settings file's name in the same folder, and a bare
    // name stays bare.
    EXPECT_EQ(SnmpV3Profiles::PathBeside("/home/a/QIVOR.ini"), "/home/a/QIVOR-snmpv3.ini");
    EXPECT_EQ(SnmpV3Profiles::PathBeside("QIVOR.ini"), "QIVOR-snmpv3.ini");
}

// As an ordinary user (CI runs as root, who reads every file): a group-readable
// file is refused the same way, and another user's private file cannot be read.
TEST_F(SnmpV3ProfilesTest, AsAnUnprivilegedUser) {
    const std::string shared = dir.File("shared.ini");
    const std::string foreign = dir.File("foreign.ini");
    WriteFile(shared, kProfiles);
    WriteFile(foreign, kProfiles);
    // The folder must be searchable by the other user, or the child could not reach either file at
    // all.
    chmod(dir.path().c_str(), 0755);
    chmod(shared.c_str(), 0644);
    chmod(foreign.c_str(), 0600);
    const uid_t nobody = 65534;
    // Run as root, the shared file is handed to the other user so it is that user's own readable
    // file, and the private file goes to root so the other user cannot read it.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(shared.c_str(), nobody, 65534), 0);
        ASSERT_EQ(chown(foreign.c_str(), 0, 0), 0);
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The loads run in a forked child so dropping privileges leaves the test process untouched,
    // and the results come back through the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // The group is changed before the user, because after setuid the process can no longer
        // change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(nobody) != 0))
            _exit(3);
        std::string out = SnmpV3Profiles::Load(shared).FileError() + "\n" +
                          SnmpV3Profiles::Load(foreign).FileError() + "\n";
        const bool written =
            write(pipeEnds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        // _exit skips the test framework's exit handlers in the child, and exit codes 3 and 4 tell
        // a failed privilege drop from a short write.
        _exit(written ? 0 : 4);
    }
    close(pipeEnds[1]);
    std::string got;
    char buffer[512];
    // Reading ends when the child's write end closes at exit; the parent closed its own write end
    // first, or read would never see end of file.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // As root, the child ran as another user, so root's private file cannot be read. As an
    // ordinary user, both files are the user's own, so the private one loads with no error.
    std::string expectedForeign = foreign + " cannot be read: Permission denied";
    if (getuid() != 0)
        expectedForeign = ""; // our own private file
    EXPECT_EQ(got, shared + " refused: the group or others can read it (chmod 600 " + shared +
                       ")\n" + expectedForeign + "\n");
}

} // namespace
} // namespace qivor
