// SNMP v2c and v3 through the real net-snmp client: against snmpsimd (v2c, and v3
// users with keys and a context), against net-snmp's own agent for the reports
// snmpsimd never sends and the protocols it lacks, and against a scripted agent
// that refuses a context.
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/page_counter_query.h"
#include "qivor/snmp/printer_query.h"
#include "qivor/snmp/snmp_query.h"
#include "qivor/snmp/wide_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qivor/model/printer_table.h"
#include "tests/qivor/support/snmpd_agent.h"
#include "tests/qivor/support/snmpsim_agents.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using Clock = std::chrono::steady_clock;

// Builds a v1 or v2c security from a version and a community, leaving the user-based part at its
// defaults.
SnmpSecurity Community(SnmpProtocolVersion version, const std::string& community) {
    SnmpSecurity security;
    security.Version = version;
    security.Community = community;
    return security;
}

// Builds a v3 security with an empty community and every user-based field given explicitly, so
// each case states its level, protocols and context.
SnmpSecurity User(const std::string& name, SnmpSecurityLevel level, SnmpAuthProtocol auth,
                  const std::string& authPassphrase, SnmpPrivProtocol priv,
                  const std::string& privPassphrase, const std::string& context) {
    SnmpSecurity security;
    security.Version = SnmpProtocolVersion::V3;
    security.Usm.User = name;
    security.Usm.Level = level;
    security.Usm.AuthProtocol = auth;
    security.Usm.AuthPassphrase = authPassphrase;
    security.Usm.PrivProtocol = priv;
    security.Usm.PrivPassphrase = privPassphrase;
    security.Usm.Context = context;
    return security;
}

// The user both agents know, with SHA and AES; overriding one argument gives exactly one wrong
// key, or a context the agent does not serve.
SnmpSecurity Alice(const std::string& context = "MFP", const std::string& auth = "authpass1",
                   const std::string& priv = "privpass1") {
    return User("alice", SnmpSecurityLevel::AuthPriv, SnmpAuthProtocol::Sha, auth,
                SnmpPrivProtocol::Aes, priv, context);
}

// The two agents listen on separate loopback addresses; the scripted agent below takes a third.
const char* const kSnmpsimAddress = "127.0.0.61";
const char* const kSnmpdAddress = "127.0.0.62";

// The supplies table: four rows of descriptions, capacities and levels.
const std::string kPrinterValues = "1.3.6.1.2.1.25.3.2.1.3.1|4|Printer V3\n"
                                   "1.3.6.1.2.1.43.10.2.1.4.1.1|65|424242\n"
                                   "1.3.6.1.2.1.43.5.1.1.17.1|4|SN-V3-0042\n"
                                   "1.3.6.1.2.1.1.1.0|4|Printer V3 network printer\n"
                                   "1.3.6.1.2.1.1.3.0|67|12345\n"
                                   "1.3.6.1.2.1.1.4.0|4x|41420d0a\n"
                                   "1.3.6.1.2.1.1.5.0|4|prn-v3\n"
                                   "1.3.6.1.2.1.1.6.0|4x|938c8b9e\n"
                                   "1.3.6.1.2.1.25.3.2.1.5.1|2|-1\n"
                                   "1.3.6.1.2.1.25.3.5.1.2.1|4x|80\n"
                                   "1.3.6.1.2.1.43.11.1.1.6.1.1|4|Black Toner\n"
                                   "1.3.6.1.2.1.43.11.1.1.6.1.2|4|Cyan Toner\n"
                                   "1.3.6.1.2.1.43.11.1.1.6.1.3|4|Magenta Toner\n"
                                   "1.3.6.1.2.1.43.11.1.1.6.1.4|4|Yellow Toner\n"
                                   "1.3.6.1.2.1.43.11.1.1.8.1.1|2|100\n"
                                   "1.3.6.1.2.1.43.11.1.1.8.1.2|2|100\n"
                                   "1.3.6.1.2.1.43.11.1.1.8.1.3|2|100\n"
                                   "1.3.6.1.2.1.43.11.1.1.8.1.4|2|100\n"
                                   "1.3.6.1.2.1.43.11.1.1.9.1.1|2|5\n"
                                   "1.3.6.1.2.1.43.11.1.1.9.1.2|2|50\n"
                                   "1.3.6.1.2.1.43.11.1.1.9.1.3|2|-3\n"
                                   "1.3.6.1.2.1.43.11.1.1.9.1.4|2|80\n";

// Runs one snmpsimd for the whole suite with the printer data and three v3 users: alice with both
// keys, bob with only an auth key, and guest with neither. It queries that agent through the real
// NetSnmpClient.
class SnmpsimV3Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Created once per suite and deleted in TearDownTestSuite; a failed start is kept in
        // s_started, so every test fails in SetUp with the agent's error.
        s_agents = new SnmpSimAgents;
        // "MFP" is the v1 and v2c community and the v3 context of the same data.
        s_started = s_agents->Start({{kSnmpsimAddress, "MFP", kPrinterValues}},
                                    {{"alice", "SHA", "authpass1", "AES", "privpass1"},
                                     {"bob", "SHA256", "authpass2", "", ""},
                                     {"guest", "", "", "", ""}});
    }
    static void TearDownTestSuite() {
        delete s_agents;
        s_agents = nullptr;
    }
    // A 700 ms timeout with one retry keeps the failing cases short; the port is the one the
    // agents were started on.
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_agents->Error();
        m_settings.Timeout = std::chrono::milliseconds(700);
        m_settings.RetryCount = 1;
        m_settings.SnmpPort = s_agents->Port();
    }

    // Wraps SnmpQuery for the snmpsim address, checks the status against expected and returns the
    // rendered text, so tests compare texts directly.
    std::string Ask(const SnmpSecurity& security, const char* oid,
                    SnmpStatus expected = SnmpStatus::Answered) {
        char result[kSnmpResultSize];
        const SnmpStatus status =
            SnmpQuery(m_client, m_settings, kSnmpsimAddress, security, oid, result);
        EXPECT_EQ(status, expected) << oid << ": " << result;
        return result;
    }

    // The column walked from base, GETNEXT by GETNEXT, or by GETBULKs of bulk.
    std::vector<SnmpBinding> Walk(const SnmpSecurity& security, std::vector<std::uint32_t> base,
                                  int bulk) {
        // rows collects bindings inside the column; cursor is the name the next exchange starts
        // from.
        std::vector<SnmpBinding> rows;
        std::vector<std::uint32_t> cursor = base;
        // At most 50 exchanges, so a walk that never leaves the column still ends.
        for (int exchanges = 0; exchanges < 50; ++exchanges) {
            SnmpRequest request;
            request.Agent = kSnmpsimAddress;
            // request.Oid points into cursor's storage, which stays unchanged until Get returns.
            request.Oid = cursor.data();
            request.OidLength = cursor.size();
            request.Timeout = m_settings.Timeout;
            request.Retries = 1;
            request.Port = m_settings.SnmpPort;
            request.GetNext = true;
            // With GetNext set, a MaxRepetitions of 0 asks for one GETNEXT whose row comes back in
            // Name, Tag and Value. Above 0 it asks for a GETBULK whose rows come back in Bindings.
            request.MaxRepetitions = bulk;
            request.Security = &security;
            SnmpReply reply = m_client.Get(request);
            // Any outcome but Answered ends the walk with the rows gathered so far.
            if (reply.Outcome != SnmpOutcome::Answered)
                break;
            std::vector<SnmpBinding> got =
                bulk > 0 ? reply.Bindings
                         : std::vector<SnmpBinding>{{reply.Name, reply.Tag, reply.Value}};
            // A bulk reply may hold fewer rows than MaxRepetitions but never more.
            EXPECT_LE(got.size(), static_cast<std::size_t>(bulk > 0 ? bulk : 1));
            for (const SnmpBinding& binding : got) {
                // A row is inside the column only if its name is longer than base and starts with
                // it; the first row outside it, or an exception tag such as endOfMibView, ends the
                // walk.
                const bool inside = binding.Name.size() > base.size() &&
                                    std::equal(base.begin(), base.end(), binding.Name.begin());
                if (!inside || IsSnmpException(binding.Tag))
                    return rows;
                rows.push_back(binding);
                // The next exchange starts from the last name returned, so bulk replies chain on
                // without skipping or repeating a row.
                cursor = binding.Name;
            }
        }
        return rows;
    }

    // The agent and its start result are shared by every test of the fixture; each test gets its
    // own client and settings.
    static SnmpSimAgents* s_agents;
    static bool s_started;
    NetSnmpClient m_client;
    SnmpSessionSettings m_settings;
};

SnmpSimAgents* SnmpsimV3Test::s_agents = nullptr;
bool SnmpsimV3Test::s_started = false;

TEST_F(SnmpsimV3Test, ThePrinterGivesTheSameTextsOverV1V2cAndV3) {
    const SnmpSecurity v1 = Community(SnmpProtocolVersion::V1, "MFP");
    const SnmpSecurity v2c = Community(SnmpProtocolVersion::V2c, "MFP");
    const SnmpSecurity v3 = Alice();
    // bob signs with SHA-256 but has no privacy key, and guest has neither key, so the five
    // securities cover v1, v2c and each v3 level.
    const SnmpSecurity signedOnly =
        User("bob", SnmpSecurityLevel::AuthNoPriv, SnmpAuthProtocol::Sha256, "authpass2",
             SnmpPrivProtocol::Aes, "", "MFP");
    const SnmpSecurity guest = User("guest", SnmpSecurityLevel::NoAuthNoPriv, SnmpAuthProtocol::Sha,
                                    "", SnmpPrivProtocol::Aes, "", "MFP");
    struct Case {
        const char* oid;
        const char* text;
    };
    // The objects an agent lacks are "Not Support" over every version: noSuchName
    // over v1, noSuchObject and noSuchInstance over v2c and v3.
    const Case cases[] = {
        {".1.3.6.1.2.1.25.3.2.1.3.1", "Printer V3"},
        {".1.3.6.1.2.1.43.10.2.1.4.1.1", "424242"},
        {".1.3.6.1.2.1.1.3.0", "12345"},
        {".1.3.6.1.2.1.1.4.0", "AB<0x0D><0x0A>"},
        {".1.3.6.1.2.1.1.6.0", "\x93\x8c\x8b\x9e"},
        {".1.3.6.1.2.1.25.3.2.1.5.1", "-1"},
        {".1.3.6.1.2.1.25.3.5.1.2.1", "\x80"},
        {".1.3.6.1.2.1.1.7.0", "Not Support"},
        {".1.3.6.1.2.1.43.18.1.1.8.1", "Not Support"},
        {".1.3.6.1.2.1.1.5.0.9", "Not Support"},
    };
    // Every OID is asked with every security, so a text that differs by version fails with the
    // OID, version and user in its message.
    for (const Case& c : cases) {
        for (const SnmpSecurity* security : {&v1, &v2c, &v3, &signedOnly, &guest})
            EXPECT_EQ(Ask(*security, c.oid), c.text)
                << c.oid << " version " << static_cast<int>(security->Version) << " "
                << security->Usm.User;
    }
}

TEST_F(SnmpsimV3Test, ThePageCounterReaderSpeaksEveryVersion) {
    // The v1 reading by community is the reference; v2c and v3 must give the same serial, unit,
    // source and Given values.
    const PageCounters v1 = ReadPageCounters(m_client, kSnmpsimAddress, "MFP", m_settings);
    EXPECT_STREQ(v1.Serial, "SN-V3-0042");
    for (const SnmpSecurity& security : {Community(SnmpProtocolVersion::V2c, "MFP"), Alice()}) {
        const PageCounters counters =
            ReadPageCounters(m_client, kSnmpsimAddress, security, m_settings);
        EXPECT_STREQ(counters.Serial, v1.Serial);
        EXPECT_EQ(counters.Unit, v1.Unit);
        EXPECT_EQ(counters.Source, v1.Source);
        // Given is compared as raw bytes over its whole size, so every element must match exactly.
        EXPECT_EQ(std::memcmp(counters.Given, v1.Given, sizeof v1.Given), 0);
    }
}

TEST_F(SnmpsimV3Test, BulkWalksGiveTheRowsOfGetNextWalks) {
    // The description column of the supplies table, which has four rows in the agent's data.
    const std::vector<std::uint32_t> descriptions = {1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 6};
    // The whole supplies table: description, capacity and level columns of four rows each, 12 rows
    // in all.
    const std::vector<std::uint32_t> supplies = {1, 3, 6, 1, 2, 1, 43, 11};
    for (const SnmpSecurity& security : {Community(SnmpProtocolVersion::V2c, "MFP"), Alice()}) {
        const std::vector<SnmpBinding> stepwise = Walk(security, descriptions, 0);
        ASSERT_EQ(stepwise.size(), 4u);
        // Bulk sizes below and above the row count, so rows are split across several exchanges and
        // the last reply runs past the column.
        for (int bulk : {1, 3, 10}) {
            const std::vector<SnmpBinding> bulked = Walk(security, descriptions, bulk);
            ASSERT_EQ(bulked.size(), stepwise.size()) << bulk;
            for (std::size_t i = 0; i < bulked.size(); ++i) {
                EXPECT_EQ(bulked[i].Name, stepwise[i].Name);
                EXPECT_EQ(bulked[i].Tag, stepwise[i].Tag);
                EXPECT_EQ(bulked[i].Value, stepwise[i].Value);
            }
        }
        // The whole table, three columns, and a walk that runs off the end of the
        // agent's data: it stops at endOfMibView.
        EXPECT_EQ(Walk(security, supplies, 5).size(), 12u);
        EXPECT_EQ(Walk(security, supplies, 0).size(), 12u);
    }
    // Over v1 there is no GETBULK: the same request is a GETNEXT.
    const std::vector<SnmpBinding> v1 =
        Walk(Community(SnmpProtocolVersion::V1, "MFP"), descriptions, 0);
    EXPECT_EQ(v1.size(), 4u);
}

TEST_F(SnmpsimV3Test, PastTheLastObjectAGetNextIsNotSupported) {
    for (const SnmpSecurity& security : {Community(SnmpProtocolVersion::V2c, "MFP"), Alice()}) {
        SnmpRequest request;
        // The level of the fourth supply, the last object in the agent's data, so a GETNEXT from
        // it has nothing left to return.
        const std::uint32_t last[] = {1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 9, 1, 4};
        request.Agent = kSnmpsimAddress;
        request.Oid = last;
        request.OidLength = std::size(last);
        request.Timeout = m_settings.Timeout;
        request.Port = m_settings.SnmpPort;
        request.GetNext = true;
        request.Security = &security;
        const SnmpReply reply = m_client.Get(request);
        // Running off the end comes back as ErrorStatus with the endOfMibView tag rather than as a
        // failure to answer.
        EXPECT_EQ(reply.Outcome, SnmpOutcome::ErrorStatus);
        EXPECT_EQ(reply.Tag, kEndOfMibViewTag);
    }
}

// snmpsimd answers a wrong digest with a report authenticated by the right
// key, which our key does not verify; an unknown user or context it ignores.
TEST_F(SnmpsimV3Test, RefusalsEndWithinTheTimeLimitAndItsRetries) {
    struct Case {
        SnmpSecurity security;
        SnmpStatus status;
        const char* text;
    };
    // A wrong auth passphrase and a wrong auth protocol both fail on the digest. A wrong privacy
    // passphrase, an unknown user and an unknown context all end as No Response.
    const Case cases[] = {
        {Alice("MFP", "wrongpass1"), SnmpStatus::Failed,
         "SNMPv3 Wrong Digest (passphrase or protocol)"},
        {User("alice", SnmpSecurityLevel::AuthPriv, SnmpAuthProtocol::Md5, "authpass1",
              SnmpPrivProtocol::Aes, "privpass1", "MFP"),
         SnmpStatus::Failed, "SNMPv3 Wrong Digest (passphrase or protocol)"},
        {Alice("MFP", "authpass1", "wrongpriv1"), SnmpStatus::NoResponse, "No Response"},
        {User("mallory", SnmpSecurityLevel::AuthPriv, SnmpAuthProtocol::Sha, "authpass1",
              SnmpPrivProtocol::Aes, "privpass1", "MFP"),
         SnmpStatus::NoResponse, "No Response"},
        {Alice("Jetdirect"), SnmpStatus::NoResponse, "No Response"},
    };
    // Two rounds of timeout times attempts, plus 500 ms: 700 ms × (1 + 1) × 2 = 2800 ms, 3300 ms
    // in all, is the longest any refusal may take.
    const auto limit =
        m_settings.Timeout * (m_settings.RetryCount + 1) * 2 + std::chrono::milliseconds(500);
    for (const Case& c : cases) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(Ask(c.security, ".1.3.6.1.2.1.1.5.0", c.status), c.text) << c.security.Usm.User;
        EXPECT_LT(Clock::now() - start, limit) << c.security.Usm.User;
    }
    // The agent still answers the right keys afterwards.
    EXPECT_EQ(Ask(Alice(), ".1.3.6.1.2.1.1.5.0"), "prn-v3");
}

TEST_F(SnmpsimV3Test, TenThreadsWithDifferentUsersAskAtOnce) {
    std::vector<std::thread> workers;
    std::atomic<int> right{0};
    for (int i = 0; i < 10; ++i) {
        workers.emplace_back([&, i] {
            // Threads 0, 3, 6 and 9 use alice, threads 1, 4 and 7 use bob, and threads 2, 5 and 8
            // use v2c, so three kinds of security run at the same time.
            const SnmpSecurity security =
                i % 3 == 0   ? Alice()
                : i % 3 == 1 ? User("bob", SnmpSecurityLevel::AuthNoPriv, SnmpAuthProtocol::Sha256,
                                    "authpass2", SnmpPrivProtocol::Aes, "", "MFP")
                             : Community(SnmpProtocolVersion::V2c, "MFP");
            // Each thread has its own NetSnmpClient and result buffer; only the counter is shared,
            // and it is atomic.
            NetSnmpClient client;
            char result[kSnmpResultSize];
            for (int round = 0; round < 3; ++round) {
                if (SnmpQuery(client, m_settings, kSnmpsimAddress, security, ".1.3.6.1.2.1.1.5.0",
                              result) == SnmpStatus::Answered &&
                    std::string(result) == "prn-v3")
                    right.fetch_add(1);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // 10 threads × 3 rounds = 30, so every single query must come back answered with the right
    // name.
    EXPECT_EQ(right.load(), 30);
}

// The printer query over v3 and v2c: the community field picks the version and
// the profile; a printer is collected whole, supplies included, and a row that
// cannot be collected says why without a word of the passphrases.
TEST_F(SnmpsimV3Test, APrinterIsCollectedOverV3WithItsContextOrItsRowSaysWhyNot) {
    testing::TempDir dir;
    const std::string profiles = dir.File("QIVOR-snmpv3.ini");
    // Three profiles: office with every key, wrong with a bad auth passphrase, and short with a
    // 7-character auth passphrase and no context. wrong and short rely on the default level and
    // protocols.
    testing::WriteFile(profiles, "[office]\r\nUser=alice\r\nLevel=authPriv\r\n"
                                 "AuthProtocol=SHA\r\nAuthPassphrase=authpass1\r\n"
                                 "PrivProtocol=AES\r\nPrivPassphrase=privpass1\r\n"
                                 "Context=MFP\r\n"
                                 "[wrong]\r\nUser=alice\r\nAuthPassphrase=wrongpass1\r\n"
                                 "PrivPassphrase=privpass1\r\nContext=MFP\r\n"
                                 "[short]\r\nUser=alice\r\nAuthPassphrase=authpas\r\n"
                                 "PrivPassphrase=privpass1\r\n");
    chmod(profiles.c_str(), 0600);

    QueryRun run;
    PrinterQueryContext context;
    context.Client = &m_client;
    context.Session = {m_settings.Timeout, 0, m_settings.SnmpPort};
    context.Run = &run;
    context.SuppliesEnabled = true;
    context.Profiles = SnmpV3Profiles::Load(profiles);
    // Each query starts from a zeroed record holding only the ID, address and community, so every
    // field checked afterwards was written by QueryPrinter.
    const auto query = [&](const char* community) {
        auto record = std::make_unique<PrinterRecord>();
        std::memset(record.get(), 0, sizeof(PrinterRecord));
        record->ID = 1;
        std::strcpy(record->IPAddress, kSnmpsimAddress);
        std::strcpy(record->Community, community);
        QueryPrinter(*record, context);
        return record;
    };

    // The v3 profile, an explicit v2c prefix and a plain name under the default v1 must all fill
    // the record the same way.
    for (const char* community : {"v3:office", "v2c:MFP", "MFP"}) {
        SCOPED_TRACE(community);
        const std::unique_ptr<PrinterRecord> record = query(community);
        EXPECT_STREQ(record->Model, "Printer V3");
        EXPECT_STREQ(record->Count, "424242");
        EXPECT_STREQ(record->SysName, "prn-v3");
        EXPECT_STREQ(record->SysContact, "AB<0x0D><0x0A>");
        // The agent lacks the alert object, so this one field holds "Not Support" while the rest
        // of the record is still collected.
        EXPECT_STREQ(record->AlertText, "Not Support");
        // DeviceStatus and ErrorState are stored as numbers taken from the agent's answers, not as
        // text.
        EXPECT_EQ(record->DeviceStatus, -1);
        EXPECT_EQ(record->ErrorState, 0x80);
        ASSERT_EQ(record->SupplyCount, 4);
        EXPECT_STREQ(record->Supplies[0].Description, "Black Toner");
        EXPECT_EQ(record->Supplies[0].Level, 5);
        EXPECT_STREQ(record->Supplies[3].Description, "Yellow Toner");
        EXPECT_EQ(record->Supplies[2].Level, -3);
        EXPECT_EQ(record->Supplies[3].MaxCapacity, 100);
    }
    // The office default turns plain names into v2c; a wrong community then gets
    // no answer, as over v1.
    context.PlainVersion = SnmpProtocolVersion::V2c;
    EXPECT_STREQ(query("MFP")->Model, "Printer V3");
    // A community the agent does not serve gets no answer, and the failure text lands in Model.
    EXPECT_STREQ(query("nobody")->Model, "No Response");

    struct Refusal {
        const char* community;
        const char* model;
    };
    // Each refusal puts its reason into Model: a digest failure from the agent, the length rule
    // for passphrases, a missing profile, or an empty v2c name.
    const Refusal refusals[] = {
        {"v3:wrong", "SNMPv3 Wrong Digest (passphrase or protocol)"},
        {"v3:short", "SNMPv3 profile \"short\": AuthPassphrase shorter than 8 characters"},
        {"v3:home", "SNMPv3 profile \"home\" not found in QIVOR-snmpv3.ini"},
        {"v2c:", "SNMP v2c community missing after v2c:"},
    };
    for (const Refusal& refusal : refusals) {
        const std::unique_ptr<PrinterRecord> record = query(refusal.community);
        EXPECT_STREQ(record->Model, refusal.model);
        // Model must never contain any passphrase from the profile file, whatever the reason.
        for (const char* secret : {"wrongpass1", "authpas", "privpass1"})
            EXPECT_EQ(std::strstr(record->Model, secret), nullptr) << secret;
        // A refused row leaves Count empty and SupplyCount at 0, so none of the printer's data is
        // filled in.
        EXPECT_STREQ(record->Count, "");
        EXPECT_EQ(record->SupplyCount, 0);
    }
    // Mode 0640 lets the group read the file, so reloading refuses every profile and the row's
    // reason names the file and the chmod that would be accepted.
    chmod(profiles.c_str(), 0640);
    context.Profiles = SnmpV3Profiles::Load(profiles);
    const std::unique_ptr<PrinterRecord> refused = query("v3:office");
    EXPECT_EQ(std::string(refused->Model),
              profiles + " refused: the group or others can read it (chmod 600 " + profiles + ")");
}

// net-snmp's agent, for the reports and the protocols snmpsimd does not have.
class SnmpdV3Test : public ::testing::Test {
  protected:
    // Configures net-snmp's agent with one user per pair of auth and privacy protocols, plus
    // usign, who may only read at the auth level, and a fixed sysName to check answers against.
    static void SetUpTestSuite() {
        s_agent = new SnmpdAgent;
        s_started =
            s_agent->Start(kSnmpdAddress, "createUser alice SHA authpass1 AES privpass1\n"
                                          "createUser u224 SHA-224 authpass1 AES-192 privpass1\n"
                                          "createUser u256 SHA-256 authpass1 AES-256 privpass1\n"
                                          "createUser u384 SHA-384 authpass1 AES privpass1\n"
                                          "createUser u512 SHA-512 authpass1 AES-256 privpass1\n"
                                          "createUser umd5 MD5 authpass1 DES privpass1\n"
                                          "createUser usign SHA authpass1\n"
                                          "rouser alice priv\n"
                                          "rouser u224 priv\n"
                                          "rouser u256 priv\n"
                                          "rouser u384 priv\n"
                                          "rouser u512 priv\n"
                                          "rouser umd5 priv\n"
                                          "rouser usign auth\n"
                                          "sysName snmpd-v3\n");
    }
    static void TearDownTestSuite() {
        delete s_agent;
        s_agent = nullptr;
    }
    // No retries, so each failed attempt here ends after one 700 ms timeout.
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_agent->Error();
        m_settings.Timeout = std::chrono::milliseconds(700);
        m_settings.RetryCount = 0;
        m_settings.SnmpPort = s_agent->Port();
        // snmpd takes a moment to start listening.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        char result[kSnmpResultSize];
        while (Clock::now() < deadline &&
               SnmpQuery(m_client, m_settings, kSnmpdAddress, Alice(""), ".1.3.6.1.2.1.1.5.0",
                         result) != SnmpStatus::Answered) {
        }
        ASSERT_STREQ(result, "snmpd-v3") << s_agent->Log();
    }

    // Asks for sysName.0 with the given security and checks the status; the user and the text are
    // streamed on a mismatch.
    std::string Ask(const SnmpSecurity& security, SnmpStatus expected) {
        char result[kSnmpResultSize];
        EXPECT_EQ(
            SnmpQuery(m_client, m_settings, kSnmpdAddress, security, ".1.3.6.1.2.1.1.5.0", result),
            expected)
            << security.Usm.User << ": " << result;
        return result;
    }

    static SnmpdAgent* s_agent;
    static bool s_started;
    NetSnmpClient m_client;
    SnmpSessionSettings m_settings;
};

SnmpdAgent* SnmpdV3Test::s_agent = nullptr;
bool SnmpdV3Test::s_started = false;

TEST_F(SnmpdV3Test, EveryAuthenticationAndPrivacyProtocolIsSpoken) {
    using A = SnmpAuthProtocol;
    using P = SnmpPrivProtocol;
    struct Case {
        const char* user;
        A auth;
        P priv;
    };
    // Each user is asked with the protocols it was created with, covering SHA-1 through SHA-512,
    // MD5, DES and the three AES key sizes.
    const Case cases[] = {
        {"alice", A::Sha, P::Aes},   {"u224", A::Sha224, P::Aes192}, {"u256", A::Sha256, P::Aes256},
        {"u384", A::Sha384, P::Aes}, {"u512", A::Sha512, P::Aes256}, {"umd5", A::Md5, P::Des},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(User(c.user, SnmpSecurityLevel::AuthPriv, c.auth, "authpass1", c.priv,
                           "privpass1", ""),
                      SnmpStatus::Answered),
                  "snmpd-v3");
    }
    // usign has no privacy key, so it is asked at AuthNoPriv with an empty privacy passphrase.
    EXPECT_EQ(Ask(User("usign", SnmpSecurityLevel::AuthNoPriv, A::Sha, "authpass1", P::Aes, "", ""),
                  SnmpStatus::Answered),
              "snmpd-v3");
}

// Unlike snmpsimd, this agent reports an unknown user, so that case fails with its own text
// instead of No Response.
TEST_F(SnmpdV3Test, ReportsOfAnUnknownUserOrAWrongDigestGiveTheirReason) {
    EXPECT_EQ(Ask(User("mallory", SnmpSecurityLevel::AuthPriv, SnmpAuthProtocol::Sha, "authpass1",
                       SnmpPrivProtocol::Aes, "privpass1", ""),
                  SnmpStatus::Failed),
              "SNMPv3 Unknown User");
    EXPECT_EQ(Ask(Alice("", "wrongpass1"), SnmpStatus::Failed),
              "SNMPv3 Wrong Digest (passphrase or protocol)");
    // A signed-only user asking for privacy is refused by level.
    EXPECT_EQ(Ask(User("usign", SnmpSecurityLevel::AuthPriv, SnmpAuthProtocol::Sha, "authpass1",
                       SnmpPrivProtocol::Aes, "privpass1", ""),
                  SnmpStatus::Failed),
              "SNMPv3 Unsupported Security Level");
}

// A scripted agent that says it does not know the context asked for: it answers
// the discovery probe with its engine ID and the request with the report
// snmpUnknownContexts, both unauthenticated as such reports are sent.
class ContextRefusingAgent {
  public:
    ContextRefusingAgent() {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.63", &at.sin_addr);
        socklen_t length = sizeof at;
        bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&at), &length);
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // m_stop is set before the join so Serve's loop, which wakes every 50 ms, sees it and returns;
    // the socket is closed only after the thread has finished with it.
    ~ContextRefusingAgent() {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    int Port() const { return m_port; }

  private:
    // BER type-length-value: contents under 0x80 octets take a one-octet length, longer ones take
    // 0x82 and two length octets, so contents must stay under 65536 octets. For example, 200
    // octets give 0x82 0x00 0xC8.
    static std::string Tlv(unsigned char tag, const std::string& contents) {
        std::string out(1, static_cast<char>(tag));
        if (contents.size() < 0x80) {
            out += static_cast<char>(contents.size());
        } else {
            out += static_cast<char>(0x82);
            out += static_cast<char>(contents.size() >> 8);
            out += static_cast<char>(contents.size() & 0xFF);
        }
        return out + contents;
    }
    // Always four big-endian contents octets, even where fewer would do: Int(3) is 02 04 00 00 00
    // 03.
    static std::string Int(long value) {
        std::string octets;
        for (int shift = 24; shift >= 0; shift -= 8)
            octets += static_cast<char>((value >> shift) & 0xFF);
        return Tlv(0x02, octets);
    }

    // The contents of the BER item at data[pos] (and pos moved past it).
    static std::string Item(const std::string& data, std::size_t& pos) {
        // Fewer than two octets left gives empty contents and leaves pos unchanged.
        if (pos + 2 > data.size())
            return "";
        std::size_t length = static_cast<unsigned char>(data[pos + 1]);
        std::size_t header = 2;
        // A long-form length: the low seven bits count the length octets that follow, read
        // big-endian, with the loop stopping at the end of data.
        if (length & 0x80) {
            const std::size_t count = length & 0x7F;
            length = 0;
            for (std::size_t i = 0; i < count && pos + 2 + i < data.size(); ++i)
                length = length << 8 | static_cast<unsigned char>(data[pos + 2 + i]);
            header += count;
        }
        const std::string contents = data.substr(pos + header, length);
        // pos moves past the whole item, so consecutive calls read sibling items in order.
        pos += header + length;
        return contents;
    }

    // Opens the outer sequence, skips the version, takes the header sequence and reads its first
    // item, the message ID, as a big-endian number; this follows the SNMPv3 message layout.
    static long MessageId(const std::string& message) {
        std::size_t pos = 0;
        const std::string outer = Item(message, pos);
        pos = 0;
        Item(outer, pos); // version
        const std::string header = Item(outer, pos);
        pos = 0;
        const std::string id = Item(header, pos);
        long value = 0;
        for (char c : id)
            value = value << 8 | static_cast<unsigned char>(c);
        return value;
    }

    // Builds an unauthenticated v3 report. Its security parameters carry the engine ID, boots 1,
    // time 100 and empty user, digest and salt. Its report PDU (0xA8) has one binding, the counter
    // OID with a Counter32 of 1. Its header echoes the message ID, with a max size of 65507, flags
    // 0 and security model 3.
    static std::string Report(long messageId, const std::string& counter) {
        const std::string engine = "\x80\x00\x1f\x88\x04qivor";
        const std::string security = Tlv(0x30, Tlv(0x04, engine) + Int(1) + Int(100) +
                                                   Tlv(0x04, "") + Tlv(0x04, "") + Tlv(0x04, ""));
        const std::string binding = Tlv(0x30, Tlv(0x06, counter) + Tlv(0x41, std::string(1, 1)));
        const std::string pdu = Tlv(0xA8, Int(0) + Int(0) + Int(0) + Tlv(0x30, binding));
        const std::string scoped = Tlv(0x30, Tlv(0x04, engine) + Tlv(0x04, "") + pdu);
        const std::string header =
            Tlv(0x30, Int(messageId) + Int(65507) + Tlv(0x04, std::string(1, '\0')) + Int(3));
        // The version comes first, and the security parameters are wrapped in an octet string, as
        // the user-based security model lays the message out.
        return Tlv(0x30, Int(3) + header + Tlv(0x04, security) + scoped);
    }

    void Serve() {
        // usmStatsUnknownEngineIDs.0 and snmpUnknownContexts.0, encoded.
        const std::string unknownEngine("\x2b\x06\x01\x06\x03\x0f\x01\x01\x04\x00", 10);
        const std::string unknownContext("\x2b\x06\x01\x06\x03\x0c\x01\x05\x00", 9);
        // poll waits at most 50 ms at a time, so a stop request is seen promptly even when no
        // datagram arrives.
        while (!m_stop) {
            pollfd wait{m_socket, POLLIN, 0};
            if (poll(&wait, 1, 50) != 1)
                continue;
            char buffer[4096];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = recvfrom(m_socket, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (got <= 0)
                continue;
            const std::string message(buffer, static_cast<std::size_t>(got));
            // The probe carries no user; the request carries "alice".
            const bool probe = message.find("alice") == std::string::npos;
            // The reply echoes the request's message ID so the client can pair it with its
            // request. The probe gets the unknown-engine report carrying the engine ID, and the
            // real request gets the unknown-context report.
            const std::string reply =
                Report(MessageId(message), probe ? unknownEngine : unknownContext);
            sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                   length);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    // Atomic because the destructor writes it while Serve reads it on the other thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(ContextReport, AnUnknownContextGivesItsReason) {
    ContextRefusingAgent agent;
    NetSnmpClient client;
    SnmpSessionSettings settings;
    settings.Timeout = std::chrono::milliseconds(700);
    settings.SnmpPort = agent.Port();
    char result[kSnmpResultSize];
    // SnmpQuery turns the snmpUnknownContexts report into Failed with its own text instead of
    // waiting for a timeout.
    EXPECT_EQ(
        SnmpQuery(client, settings, "127.0.0.63", Alice("Jetdirect"), ".1.3.6.1.2.1.1.5.0", result),
        SnmpStatus::Failed);
    EXPECT_STREQ(result, "SNMPv3 Unknown Context");

    // The wide exchanges discover the engine and hand over the report as the
    // request's outcome.
    const std::unique_ptr<WideClient> wide = client.OpenWideClient();
    ASSERT_NE(wide, nullptr);
    WideRequest request;
    request.Agent = "127.0.0.63";
    request.Port = agent.Port();
    request.Security = Alice("Jetdirect");
    // One OID list holding sysName.0; ticket 7 is the caller's tag, which Receive hands back with
    // the answer.
    request.Oids = {{1, 3, 6, 1, 2, 1, 1, 5, 0}};
    // Send reports Answered here although the agent refuses the request; the refusal arrives later
    // through Receive.
    ASSERT_EQ(wide->Send(7, request), SnmpOutcome::Answered);
    std::optional<SnmpOutcome> outcome;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    // Each Receive call waits up to 10 ms and passes the ticket and answer to the callback; the
    // loop stops at the first outcome or after 5 seconds.
    while (!outcome && Clock::now() < deadline)
        wide->Receive(std::chrono::milliseconds(10), [&](std::uint64_t ticket, WideAnswer& answer) {
            EXPECT_EQ(ticket, 7u);
            outcome = answer.Outcome;
        });
    // The report reaches the wide path as its own outcome, UnknownContext, rather than as a
    // timeout.
    EXPECT_EQ(outcome, SnmpOutcome::UnknownContext);
}

} // namespace
} // namespace qivor
