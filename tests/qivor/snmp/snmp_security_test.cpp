/*
 * Checks how a printer's community field picks the SNMP version and credentials.
 * ParseCommunityField strips a lower-case "v2c:" or "v3:" prefix, and PlainCommunityVersion turns
 * the SnmpVersion setting into the version for names with no prefix. ResolveSnmpSecurity combines
 * both with profiles loaded from a QIVOR-snmpv3.ini file, and explains in a reason string any case
 * it cannot resolve. Profile files are written to a temporary directory and set to mode 0600,
 * because a file the group or others can read is refused. The last test builds the context from a
 * loaded Settings to show that the plain version and the profiles come from the files beside the
 * settings file.
 */
#include "qivor/snmp/snmp_security.h"
#include "qivor/snmp/snmp_target.h"

#include "qivor/settings/settings.h"
#include "qivor/snmp/printer_query.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

TEST(CommunityField, PrefixesCountOnlyAtTheStartAndInLowerCase) {
    using V = SnmpProtocolVersion;
    struct Case {
        const char* field;
        V plain;
        V version;
        const char* name;
    };
    // Only an exact lower-case prefix at the very start changes the version, and only the first
    // prefix is stripped, so "v2c:v3:x" is v2c named "v3:x". Upper case, a leading space, text
    // before the prefix or a missing colon leave the whole field as the name under the plain
    // version.
    const Case cases[] = {
        {"public", V::V1, V::V1, "public"},
        {"public", V::V2c, V::V2c, "public"},
        {"v2c:public", V::V1, V::V2c, "public"},
        {"v2c:", V::V1, V::V2c, ""},
        {"v3:office", V::V1, V::V3, "office"},
        {"v3:office", V::V2c, V::V3, "office"},
        {"v3:", V::V1, V::V3, ""},
        {"v2c:v3:x", V::V1, V::V2c, "v3:x"},
        {"V2C:public", V::V1, V::V1, "V2C:public"},
        {"my-v2c:public", V::V1, V::V1, "my-v2c:public"},
        {" v3:office", V::V1, V::V1, " v3:office"},
        {"v2cpublic", V::V1, V::V1, "v2cpublic"},
    };
    for (const Case& c : cases) {
        // The second argument is the version for fields with no prefix; a prefix overrides it in
        // either direction, as "v3:office" under V2c shows.
        const CommunityField field = ParseCommunityField(c.field, c.plain);
        EXPECT_EQ(field.Version, c.version) << c.field;
        EXPECT_EQ(field.Name, c.name) << c.field;
    }
}

TEST(CommunityField, TheOfficeDefaultIsVersion1UnlessSetTo2c) {
    // Only "2c", in either case, selects v2c; empty, "1" and anything else, "3" included, fall
    // back to v1, so a plain name is never sent as v3.
    EXPECT_EQ(PlainCommunityVersion("1"), SnmpProtocolVersion::V1);
    EXPECT_EQ(PlainCommunityVersion(""), SnmpProtocolVersion::V1);
    EXPECT_EQ(PlainCommunityVersion("3"), SnmpProtocolVersion::V1);
    EXPECT_EQ(PlainCommunityVersion("2c"), SnmpProtocolVersion::V2c);
    EXPECT_EQ(PlainCommunityVersion("2C"), SnmpProtocolVersion::V2c);
}

TEST(ResolveSnmpSecurity, GivesTheCommunityOrTheProfileOrWhyNot) {
    testing::TempDir dir;
    const std::string path = dir.File("QIVOR-snmpv3.ini");
    // Only User, the two passphrases and Context are set, so the level and protocol checks below
    // show the defaults a profile gets when those keys are absent.
    testing::WriteFile(path, "[office]\nUser=alice\nAuthPassphrase=authpass1\n"
                             "PrivPassphrase=privpass1\nContext=MFP\n");
    // Load refuses a file anyone but its owner can read, as the 0644 case at the end shows, so the
    // mode is set before loading.
    chmod(path.c_str(), 0600);
    const SnmpV3Profiles profiles = SnmpV3Profiles::Load(path);

    SnmpSecurity security;
    std::string reason;
    ASSERT_TRUE(
        ResolveSnmpSecurity("v2c:private", SnmpProtocolVersion::V1, profiles, security, reason));
    EXPECT_EQ(security.Version, SnmpProtocolVersion::V2c);
    EXPECT_EQ(security.Community, "private");

    ASSERT_TRUE(
        ResolveSnmpSecurity("v3:office", SnmpProtocolVersion::V1, profiles, security, reason));
    EXPECT_EQ(security.Version, SnmpProtocolVersion::V3);
    // A v3 security carries no community; the user, level, protocols and context all come from the
    // profile.
    EXPECT_EQ(security.Community, "");
    EXPECT_EQ(security.Usm.User, "alice");
    EXPECT_EQ(security.Usm.Level, SnmpSecurityLevel::AuthPriv); // the default level
    EXPECT_EQ(security.Usm.AuthProtocol, SnmpAuthProtocol::Sha);
    EXPECT_EQ(security.Usm.PrivProtocol, SnmpPrivProtocol::Aes);
    EXPECT_EQ(security.Usm.Context, "MFP");

    // A prefix with nothing after it fails with a reason instead of sending an empty community.
    EXPECT_FALSE(ResolveSnmpSecurity("v2c:", SnmpProtocolVersion::V1, profiles, security, reason));
    EXPECT_EQ(reason, "SNMP v2c community missing after v2c:");
    EXPECT_FALSE(
        ResolveSnmpSecurity("v3:home", SnmpProtocolVersion::V1, profiles, security, reason));
    EXPECT_EQ(reason, "SNMPv3 profile \"home\" not found in QIVOR-snmpv3.ini");

    // A v3 printer never falls back to v1 when the file is refused.
    chmod(path.c_str(), 0644);
    // After the mode change the reloaded profiles are refused; the result still says v3 and
    // carries no passphrase, so the printer is neither asked over v1 nor given a secret from the
    // refused file.
    EXPECT_FALSE(ResolveSnmpSecurity("v3:office", SnmpProtocolVersion::V1,
                                     SnmpV3Profiles::Load(path), security, reason));
    EXPECT_EQ(security.Version, SnmpProtocolVersion::V3);
    EXPECT_EQ(security.Usm.AuthPassphrase, "");
    EXPECT_NE(reason.find("refused"), std::string::npos);
}

// Get returns a default-constructed reply; the test only builds a context and inspects it.
class NoClient : public SnmpClient {
  public:
    SnmpReply Get(const SnmpRequest&) override { return {}; }
};

TEST(ResolveSnmpSecurity, ACollectionReadsTheVersionAndTheProfilesBesideTheSettings) {
    testing::TempDir dir;
    // The settings file has CRLF line ends under [AppParam], while the profile file uses plain LF.
    testing::WriteFile(dir.File("QIVOR.ini"), "[AppParam]\r\nSnmpVersion=2c\r\n");
    // With Level=noAuthNoPriv the profile needs no passphrases, so User alone is enough for Find
    // to succeed.
    testing::WriteFile(dir.File("QIVOR-snmpv3.ini"), "[office]\nUser=alice\nLevel=noAuthNoPriv\n");
    chmod(dir.File("QIVOR-snmpv3.ini").c_str(), 0600);
    auto settings = std::make_unique<Settings>();
    LoadSettingsFrom(*settings, dir.File("QIVOR.ini"));
    DeriveWorkingValues(*settings);
    NoClient client;
    QueryRun run;
    // The context takes PlainVersion from the SnmpVersion setting and loads the profiles from the
    // file in the same directory as QIVOR.ini.
    PrinterQueryContext context = MakePrinterQueryContext(*settings, client, run);
    EXPECT_EQ(context.PlainVersion, SnmpProtocolVersion::V2c);
    SnmpUserSecurity usm;
    std::string reason;
    // Find fills usm on success; on failure it returns false and explains why in reason, which is
    // streamed out only then.
    EXPECT_TRUE(context.Profiles.Find("office", usm, reason)) << reason;
    EXPECT_EQ(usm.User, "alice");

    // Without the key, plain names stay v1.
    testing::WriteFile(dir.File("QIVOR.ini"), "");
    // Reloading an empty file resets SnmpVersion to "1" instead of keeping the earlier "2c", so a
    // missing key always means v1.
    LoadSettingsFrom(*settings, dir.File("QIVOR.ini"));
    EXPECT_STREQ(settings->SnmpVersion, "1");
    EXPECT_EQ(MakePrinterQueryContext(*settings, client, run).PlainVersion,
              SnmpProtocolVersion::V1);
}

} // namespace
} // namespace qivor
