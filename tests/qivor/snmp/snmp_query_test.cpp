/*
 * Drives SnmpQuery through a FakeSnmpClient, which records each request it gets and plays back a
 * text or an outcome set for an agent and OID. Each test then checks the returned status and the
 * text written into the caller's kSnmpResultSize buffer. The tests cover how session settings
 * reach the request, the fixed text and status for each failure outcome, and OID text refused
 * before anything is sent. They also cover the limits of ParseOidText and the cutting of long
 * agent and community strings. Each case builds a fresh client, so recorded requests and counts
 * never carry over between cases.
 */
#include "qivor/snmp/snmp_query.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/qivor/support/fake_snmp_client.h"

namespace qivor {
namespace {

// The sysName instance in dotted text with a leading dot; the bad list below shows that the same
// arcs without the leading dot are refused.
const char* const kSysName = ".1.3.6.1.2.1.1.5.0";

TEST(SnmpQuery, AnswersAreRenderedAndSessionValuesComeFromTheSettings) {
    FakeSnmpClient client;
    client.SetText("192.168.1.10", kSysName, "prn-2F");
    // The aggregate order is timeout, retry count, port, as the three checks on the recorded
    // request at the end confirm.
    const SnmpSessionSettings settings{std::chrono::seconds(3), 2, 16161};
    char result[kSnmpResultSize];

    // A value set with SetText comes back rendered into result with the Answered status.
    EXPECT_EQ(SnmpQuery(client, settings, "192.168.1.10", "public", kSysName, result),
              SnmpStatus::Answered);
    EXPECT_STREQ(result, "prn-2F");

    // One query yields exactly one recorded request, carrying the agent, community and OID
    // unchanged.
    const auto requests = client.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Agent, "192.168.1.10");
    EXPECT_EQ(requests[0].Community, "public");
    EXPECT_EQ(requests[0].Oid, kSysName);
    // The timeout is given in seconds and arrives in milliseconds: 3 s becomes 3000.
    EXPECT_EQ(requests[0].Timeout.count(), 3000);
    EXPECT_EQ(requests[0].Retries, 2);
    EXPECT_EQ(requests[0].Port, 16161);
}

TEST(SnmpQuery, EveryOutcomeGivesItsTextAndStatus) {
    struct Case {
        SnmpOutcome outcome;
        SnmpStatus status;
        const char* text;
    };
    // ErrorStatus still counts as Answered, with the text "Not Support", so an object the agent
    // lacks reads as an answer rather than a failure. NoResponse has its own status, and each
    // resource or session failure maps to Failed with a text naming the stage.
    const Case cases[] = {
        {SnmpOutcome::ErrorStatus, SnmpStatus::Answered, "Not Support"},
        {SnmpOutcome::NoResponse, SnmpStatus::NoResponse, "No Response"},
        {SnmpOutcome::NoMemoryAgent, SnmpStatus::Failed, "SNMP Program Error(agent)"},
        {SnmpOutcome::NoMemoryCommunity, SnmpStatus::Failed, "SNMP Program Error(community)"},
        {SnmpOutcome::NoMemoryOid, SnmpStatus::Failed, "SNMP Program Error(oidlist)"},
        {SnmpOutcome::NoMemoryBinding, SnmpStatus::Failed, "SNMP Program Error(OID)"},
        {SnmpOutcome::OpenFailed, SnmpStatus::Failed, "SNMP Open Error"},
        {SnmpOutcome::CloseFailed, SnmpStatus::Failed, "SNMP Close Error"},
    };
    for (const Case& c : cases) {
        FakeSnmpClient client;
        client.SetOutcome("10.0.0.1", kSysName, c.outcome);
        // The buffer starts as "stale" so the check proves SnmpQuery overwrites it on every
        // outcome, not only on success.
        char result[kSnmpResultSize] = "stale";
        EXPECT_EQ(SnmpQuery(client, {}, "10.0.0.1", "public", kSysName, result), c.status)
            << c.text;
        EXPECT_STREQ(result, c.text);
    }
}

TEST(SnmpQuery, AnIdentifierThatDoesNotParseSendsNothing) {
    // Each entry breaks one rule: empty text, no leading dot, a non-digit arc, an empty arc, a
    // trailing dot, a single arc, a trailing space, a symbolic name, a sub-identifier of 2^32, one
    // past the 32-bit range, and a sign.
    const char* const bad[] = {"",   "1.3.6.1", ".1.3.x.1",  ".1..3",         ".1.3.",
                               ".1", ".1.3 ",   "sysName.0", ".1.4294967296", ".-1.3"};
    for (const char* text : bad) {
        FakeSnmpClient client;
        // The agent is known to the fake, so a failure can only come from the OID text, and a
        // TotalCount of zero shows nothing reached the client.
        client.AddAgent("10.0.0.1");
        char result[kSnmpResultSize] = "stale";
        EXPECT_EQ(SnmpQuery(client, {}, "10.0.0.1", "public", text, result), SnmpStatus::Failed)
            << text;
        // A parse failure has its own text, distinct from "SNMP Program Error(oidlist)", which the
        // NoMemoryOid outcome gives.
        EXPECT_STREQ(result, "SNMP oidlist Error");
        EXPECT_EQ(client.TotalCount(), 0) << text;
    }
}

TEST(SnmpQuery, ParsesTheLargestSubIdentifierAndTheLongestIdentifier) {
    // ParseOidText fills at most kSnmpMaxOidLength sub-identifiers and returns how many it wrote,
    // with 0 meaning the text was refused.
    std::uint32_t oid[kSnmpMaxOidLength];
    // 4294967295 is the largest std::uint32_t, so it parses, while 4294967296 in the bad list is
    // refused.
    ASSERT_EQ(ParseOidText(".1.3.4294967295", oid), 3u);
    EXPECT_EQ(oid[2], 4294967295u);

    std::string longest;
    for (std::size_t i = 0; i < kSnmpMaxOidLength; ++i)
        longest += ".1";
    EXPECT_EQ(ParseOidText(longest.c_str(), oid), kSnmpMaxOidLength);
    // One arc beyond kSnmpMaxOidLength makes the whole parse fail rather than cutting the
    // identifier short.
    EXPECT_EQ(ParseOidText((longest + ".1").c_str(), oid), 0u);
}

TEST(SnmpQuery, OverlongInputsAreCutToTheirWidths) {
    FakeSnmpClient client;
    const std::string community(400, 'c');
    char result[kSnmpResultSize];
    // The return value is ignored; only the recorded request matters here, and the agent text is
    // longer than its width.
    SnmpQuery(client, {}, "10.0.0.1.........................", community.c_str(), kSysName, result);
    const auto requests = client.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The agent is cut to 19 characters and the 400-character community to 255, so overlong input
    // is cut to fit instead of refused.
    EXPECT_EQ(requests[0].Agent.size(), 19u);
    EXPECT_EQ(requests[0].Community, std::string(255, 'c'));
}

} // namespace
} // namespace qivor
