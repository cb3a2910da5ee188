#include "ipsetup/protocol/exchanges.h"

#include "tests/ipsetup/support/fake_print_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipsetup {
namespace {

using namespace ipsetup::testing;

const std::string ServerMacText = "0080A1B2C3D4";

Datagram ServerReply(std::uint8_t last, std::uint8_t gatewayLast = 1) {
    return Reply({Mac({0x00, 0x80, 0xA1, 0xB2, 0xC3, last}), Mask(255, 255, 255, 0),
                  Gateway(192, 168, 1, gatewayLast), End});
}

// Gives the same replies whatever request arrives; the lambda captures the list by value.
FakePrintServer::Script Answer(std::vector<ScriptedReply> replies) {
    return [replies](const Datagram&) { return replies; };
}

// Records the busy cursor's switches.
struct CursorLog {
    std::vector<bool> switches;
    ExchangeHooks Hooks() {
        return {[this](bool busy) { switches.push_back(busy); }};
    }
};

// Runs a search with no hooks and collects the MAC texts in the order the callback gets them. When
// error is given, it receives the result's error text.
std::vector<std::string> Search(FakePrintServer& server, std::string* error = nullptr) {
    UdpEndpoint endpoint(server.Endpoint());
    std::vector<std::string> found;
    const SearchResult result =
        SearchServers(endpoint, {}, [&found](const std::string& mac) { found.push_back(mac); });
    if (error)
        *error = result.error;
    return found;
}

TEST(SearchServers, ListsEveryReplyInOrderOfArrival) {
    // Replies come from hosts 2, 3 and 2, the later ones 100 ms apart. The same MAC arriving twice
    // is listed twice, so the search keeps duplicates.
    FakePrintServer server(Answer(
        {{ServerReply(0xD4), 2, 0}, {ServerReply(0x11), 3, 100}, {ServerReply(0xD4), 2, 100}}));
    CursorLog cursor;
    UdpEndpoint endpoint(server.Endpoint());
    std::vector<std::string> found;
    const SearchResult result = SearchServers(
        endpoint, cursor.Hooks(), [&found](const std::string& mac) { found.push_back(mac); });

    EXPECT_EQ(result.error, "");
    EXPECT_EQ(found, (std::vector<std::string>{"0080A1B2C3D4", "0080A1B2C311", "0080A1B2C3D4"}));
    EXPECT_EQ(server.Requests(), std::vector<Datagram>{Bytes("KVT000000J")});
    // The cursor is switched on once and off once for the whole search, not once per reply.
    EXPECT_EQ(cursor.switches, (std::vector<bool>{true, false}));
}

TEST(SearchServers, NoServerGivesAnEmptyList) {
    FakePrintServer server;
    EXPECT_TRUE(Search(server).empty());
    // Even with no script, the one search request is recorded.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(SearchServers, SkipsIgnoredAndMacLessRepliesAndStopsAtAnInvalidElement) {
    Datagram ignored = ServerReply(0x01);
    ignored[0] = 0;
    // The first reply is ignored for its zero first byte, and the second has no MAC element, so it
    // adds nothing. The third is listed. The fourth's type 16 element stops the search, so the
    // fifth is never listed.
    FakePrintServer server(Answer({{ignored},
                                   {Reply({Mask(255, 0, 0, 0), End})},
                                   {ServerReply(0x02), 1, 50},
                                   {Reply({Mac({1, 2, 3, 4, 5, 6}), {16, 1, 1}, End}), 1, 50},
                                   {ServerReply(0x03), 1, 50}}));
    EXPECT_EQ(Search(server), std::vector<std::string>{"0080A1B2C302"});
}

TEST(SearchServers, OversizeDatagramEndsTheSearchOnlyWhenItComesFirst) {
    Datagram oversize = ServerReply(0x0A);
    // Padded to 150 bytes, past the receive buffer. Its MAC lies within the first bytes, so it is
    // still listed.
    oversize.resize(150, 0xEE);

    FakePrintServer first(Answer({{oversize}, {ServerReply(0x0B), 1, 100}}));
    // Coming first, the oversize reply ends the search and 0x0B never appears. Coming later, it is
    // listed and the search carries on.
    EXPECT_EQ(Search(first), std::vector<std::string>{"0080A1B2C30A"});

    FakePrintServer later(
        Answer({{ServerReply(0x01)}, {oversize, 1, 50}, {ServerReply(0x0B), 1, 50}}));
    EXPECT_EQ(Search(later),
              (std::vector<std::string>{"0080A1B2C301", "0080A1B2C30A", "0080A1B2C30B"}));
}

TEST(SearchServers, EmptyDatagramEndsTheSearchWithAnError) {
    FakePrintServer server(
        Answer({{ServerReply(0x01)}, {Datagram{}, 1, 50}, {ServerReply(0x02), 1, 50}}));
    std::string error;
    // The empty datagram stops the search and sets an error text. Replies before it are kept;
    // replies after it are not.
    EXPECT_EQ(Search(server, &error), std::vector<std::string>{"0080A1B2C301"});
    EXPECT_FALSE(error.empty());
}

TEST(SearchServers, IdleHandlerRunsWhileRepliesKeepArriving) {
    // Replies 40 ms apart for well over half a second: no single wait runs out,
    // yet the window must still be served every 100 ms or so.
    std::vector<ScriptedReply> replies;
    for (std::uint8_t last = 0; last < 16; ++last)
        replies.push_back({ServerReply(last), 1, 40});
    FakePrintServer server(Answer(replies));
    UdpEndpoint endpoint(server.Endpoint());
    int idleCalls = 0;
    endpoint.SetIdleHandler([&idleCalls] { ++idleCalls; });
    std::size_t found = 0;
    int idleCallsAtLastReply = 0;
    SearchServers(endpoint, {}, [&](const std::string&) {
        ++found;
        idleCallsAtLastReply = idleCalls;
    });
    EXPECT_EQ(found, replies.size());
    // Sixteen replies 40 ms apart span 640 ms, so at least three idle calls are expected by the
    // last reply.
    EXPECT_GE(idleCallsAtLastReply, 3);
}

// A device that answers every 100 ms for fifteen seconds: each exchange stops
// listening once its total limit (here one second) is up, keeping what came.
TEST(Exchanges, EndAfterTheTotalLimitWhileRepliesKeepComing) {
    std::vector<ScriptedReply> chatter;
    for (int i = 0; i < 150; ++i)
        chatter.push_back({ServerReply(0xD4), 1, 100});
    const ServerAddresses shown{"192.168.1.20", "255.255.255.0", "192.168.1.1"};
    struct Case {
        const char* name;
        std::function<bool(UdpEndpoint&)> exchange; // true when what arrived was kept
    };
    const Case cases[] = {
        {"search",
         [](UdpEndpoint& endpoint) {
             std::vector<std::string> found;
             const SearchResult result = SearchServers(
                 endpoint, {}, [&found](const std::string& mac) { found.push_back(mac); });
             return result.error.empty() && !found.empty() && found[0] == ServerMacText;
         }},
        {"information",
         [](UdpEndpoint& endpoint) {
             const ReadResult result = ReadServerSettings(endpoint, ServerMacText, {}, {});
             return result.error.empty() && result.replied && result.fields.mask == "255.255.255.0";
         }},
        {"restart",
         [&shown](UdpEndpoint& endpoint) {
             return RestartServer(endpoint, ServerMacText, shown, {}, {}).outcome ==
                    RestartOutcome::Done;
         }},
    };
    for (const Case& c : cases) {
        FakePrintServer server(Answer(chatter));
        EndpointSettings settings = server.Endpoint();
        // With a one-second total limit, each exchange must return long before the fifteen seconds
        // of chatter end, yet still report what arrived.
        settings.exchangeLimit = std::chrono::seconds(1);
        UdpEndpoint endpoint(settings);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.exchange(endpoint)) << c.name;
        // The chatter lasts fifteen seconds; a wide margin below it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << c.name;
    }
}

TEST(ReadServerSettings, FieldsShowTheLastReplyAndItsSourceAddress) {
    // Two replies, from hosts 2 and 3; the second comes 100 ms later with gateway .254.
    FakePrintServer server(
        Answer({{ServerReply(0xD4, 1), 2, 0}, {ServerReply(0xD4, 254), 3, 100}}));
    UdpEndpoint endpoint(server.Endpoint());
    std::vector<ServerAddresses> shown;
    const ReadResult result = ReadServerSettings(
        endpoint, ServerMacText, {}, [&shown](const ServerAddresses& f) { shown.push_back(f); });

    // The information request carries the last six characters of the MAC, B2C3D4.
    EXPECT_EQ(server.Requests(), std::vector<Datagram>{Bytes("KVTB2C3D4J")});
    EXPECT_TRUE(result.replied);
    const ServerAddresses second{"127.0.0.3", "255.255.255.0", "192.168.1.254"};
    EXPECT_EQ(result.fields, second);
    // The show callback gets empty fields first, then the fields of each reply as it arrives; the
    // result keeps the last.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], ServerAddresses{});
    EXPECT_EQ(shown[1], (ServerAddresses{"127.0.0.2", "255.255.255.0", "192.168.1.1"}));
    EXPECT_EQ(shown[2], second);
}

TEST(ReadServerSettings, NoReplyLeavesTheFieldsEmpty) {
    FakePrintServer server;
    UdpEndpoint endpoint(server.Endpoint());
    const ReadResult result = ReadServerSettings(endpoint, ServerMacText, {}, {});
    // Without a reply, nothing is filled and replied stays false.
    EXPECT_FALSE(result.replied);
    EXPECT_EQ(result.fields, ServerAddresses{});
}

TEST(ReadServerSettings, ReplyWithoutMaskEmptiesTheMask) {
    FakePrintServer server(Answer({{Reply({Gateway(10, 0, 0, 1), End})}}));
    UdpEndpoint endpoint(server.Endpoint());
    const ReadResult result = ReadServerSettings(endpoint, ServerMacText, {}, {});
    // A reply without a mask element empties the mask. The address is the reply's source, host 1
    // by default.
    EXPECT_EQ(result.fields, (ServerAddresses{"127.0.0.1", "", "10.0.0.1"}));
}

TEST(ReadServerSettings, InvalidElementKeepsWhatEarlierRepliesSet) {
    FakePrintServer server(Answer(
        {{ServerReply(0xD4)}, {Reply({{16, 1, 1}, End}), 1, 50}, {ServerReply(0xD4, 9), 1, 50}}));
    UdpEndpoint endpoint(server.Endpoint());
    const ReadResult result = ReadServerSettings(endpoint, ServerMacText, {}, {});
    EXPECT_EQ(result.fields, (ServerAddresses{"127.0.0.1", "255.255.255.0", "192.168.1.1"}));
}

// Writes typed to the fixed MAC; with no cursor log, the hooks are empty.
WriteResult Write(FakePrintServer& server, const ServerAddresses& typed,
                  CursorLog* cursor = nullptr) {
    UdpEndpoint endpoint(server.Endpoint());
    return WriteServerSettings(endpoint, ServerMacText, typed,
                               cursor ? cursor->Hooks() : ExchangeHooks{});
}

TEST(WriteServerSettings, SendsTheSettingRequestAndJudgesTheReply) {
    FakePrintServer server(
        Answer({{Reply({Mask(255, 255, 255, 0), Gateway(192, 168, 1, 1), End}), 20}}));
    CursorLog cursor;
    const ServerAddresses typed{"127.0.0.20", "255.255.255.0", "192.168.1.1"};
    const WriteResult result = Write(server, typed, &cursor);

    // The setting request carries the typed address as text, then the mask and gateway elements
    // and 255.
    Datagram expected = Bytes("KVTB2C3D4I127.0.0.20");
    expected.insert(expected.end(), {1, 4, 255, 255, 255, 0, 2, 4, 192, 168, 1, 1, 0xFF});
    EXPECT_EQ(server.Requests(), std::vector<Datagram>{expected});
    EXPECT_EQ(result.outcome, WriteOutcome::Updated);
    EXPECT_TRUE(result.fieldsFromReply);
    EXPECT_EQ(result.reply, typed);
    EXPECT_EQ(cursor.switches, (std::vector<bool>{true, false}));
}

TEST(WriteServerSettings, OutcomesOfTheOneReply) {
    Datagram ignored = ServerReply(0xD4);
    ignored[0] = 0;
    const struct {
        const char* name;
        std::vector<ScriptedReply> replies;
        WriteOutcome outcome;
        bool fieldsFromReply;
    } cases[] = {
        {"other mask",
         {{Reply({Mask(255, 255, 0, 0), Gateway(192, 168, 1, 1), End})}},
         WriteOutcome::NotUpdated,
         true},
        {"no mask", {{Reply({Gateway(192, 168, 1, 1), End})}}, WriteOutcome::NotUpdated, true},
        {"first byte 0", {{ignored}}, WriteOutcome::NotUpdated, false},
        {"type 16", {{Reply({{16, 1, 1}, End})}}, WriteOutcome::Ended, false},
        {"no reply", {}, WriteOutcome::NoReply, false},
    };
    // A reply that differs, or that lacks a mask, gives NotUpdated but keeps its fields. An
    // ignored reply gives NotUpdated with no fields, type 16 gives Ended, and silence gives
    // NoReply.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrintServer server(Answer(c.replies));
        const WriteResult result = Write(server, {"127.0.0.1", "255.255.255.0", "192.168.1.1"});
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.fieldsFromReply, c.fieldsFromReply);
    }
}

TEST(WriteServerSettings, ReadsOnlyOneReply) {
    FakePrintServer server(
        Answer({{Reply({Gateway(1, 1, 1, 1), End})},
                {Reply({Mask(255, 255, 255, 0), Gateway(192, 168, 1, 1), End})}}));
    const WriteResult result = Write(server, {"127.0.0.1", "255.255.255.0", "192.168.1.1"});
    EXPECT_EQ(result.outcome, WriteOutcome::NotUpdated);
    EXPECT_EQ(result.reply.gateway, "1.1.1.1");
}

TEST(IsUpdated, ComparesTheTextsCharacterByCharacter) {
    const ServerAddresses reply{"192.168.1.1", "255.255.255.0", "192.168.1.254"};
    EXPECT_TRUE(IsUpdated(reply, reply));
    // 0192 and 192 name the same number, but the texts differ, so this is not an update.
    EXPECT_FALSE(IsUpdated({"0192.168.1.1", "255.255.255.0", "192.168.1.254"}, reply));
    EXPECT_FALSE(IsUpdated({"192.168.1.1", "255.255.255.000", "192.168.1.254"}, reply));
}

TEST(RestartServer, SendsTheRestartRequestAndDropsTheReplies) {
    FakePrintServer server(Answer({{ServerReply(0xD4)}, {ServerReply(0xD4), 1, 50}}));
    UdpEndpoint endpoint(server.Endpoint());
    CursorLog cursor;
    std::vector<bool> cursorWhenSent;
    // The sent callback copies the cursor log at the moment the request goes out.
    const RestartResult result =
        RestartServer(endpoint, ServerMacText, {"192.168.1.20", "255.255.255.0", "192.168.1.1"},
                      cursor.Hooks(), [&] { cursorWhenSent = cursor.switches; });

    EXPECT_EQ(result.outcome, RestartOutcome::Done);
    const std::vector<Datagram> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Datagram& request = requests[0];
    EXPECT_EQ(request.size(), 38u);
    // The request ends in the restart element 0x10, 1, 1 and the closing 255.
    EXPECT_EQ(Datagram(request.end() - 4, request.end()), (Datagram{0x10, 0x01, 0x01, 0xFF}));
    // The cursor is back to normal once the request is out.
    EXPECT_EQ(cursorWhenSent, (std::vector<bool>{true, false}));
    EXPECT_EQ(cursor.switches, (std::vector<bool>{true, false}));
}

TEST(RestartServer, GatewayThatIsNotANumberSendsNothing) {
    FakePrintServer server;
    UdpEndpoint endpoint(server.Endpoint());
    bool sent = false;
    const RestartResult result =
        RestartServer(endpoint, ServerMacText, {"192.168.1.20", "255.255.255.0", "abc"}, {},
                      [&sent] { sent = true; });
    // abc has no dots, so the bad part named is empty, as AddressTextToBytes gives for it.
    EXPECT_EQ(result.outcome, RestartOutcome::ConversionError);
    EXPECT_EQ(result.badPart, "");
    EXPECT_FALSE(sent);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(RestartServer, GatewayPartsOutsideAByteAreSentAsTheirLowBits) {
    FakePrintServer server;
    UdpEndpoint endpoint(server.Endpoint());
    RestartServer(endpoint, "", {"192.168.1.20", "255.255.255.0", "256.257.-1.300"}, {}, {});
    const std::vector<Datagram> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Datagram& request = requests[0];
    // The gateway element sits just before the 4-byte restart tail. Its parts become 256 to 0, 257
    // to 1, -1 to 255 and 300 to 44.
    EXPECT_EQ(Datagram(request.end() - 10, request.end() - 4), (Datagram{2, 4, 0, 1, 255, 44}));
}

} // namespace
} // namespace ipsetup
