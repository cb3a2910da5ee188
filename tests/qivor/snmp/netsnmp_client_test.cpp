// The query engine over the real net-snmp client, against simulated agents on
// loopback (snmpsimd) and against a scripted raw UDP agent for broken replies.
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/snmp_query.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/qivor/support/snmpsim_agents.h"

namespace qivor {
namespace {

class SimulatedAgentsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_agents = new SnmpSimAgents;
        const std::string values =
            "1.3.6.1.2.1.1.5.0|4|prn-2F\n"
            "1.3.6.1.2.1.1.6.0|4x|938c8b9e8dc58ab48bb48f8a\n" // Shift-JIS "東京総務所"-like bytes
            "1.3.6.1.2.1.1.4.0|4x|41420d0a\n"
            "1.3.6.1.2.1.1.3.0|67|12345\n"
            "1.3.6.1.2.1.1.2.0|6|1.3.6.1.4.1.99999.1\n"
            "1.3.6.1.2.1.4.20.1.1.127.0.0.1|64|127.0.0.1\n"
            "1.3.6.1.2.1.2.2.1.10.1|65|4294967295\n"
            "1.3.6.1.2.1.2.2.1.5.1|66|100000000\n"
            "1.3.6.1.2.1.25.3.2.1.5.1|2|-1\n"
            "1.3.6.1.2.1.25.3.5.1.2.1|4x|\n";
        // The outcome of Start is stored rather than asserted here, so each test can fail on its
        // own in SetUp with the agents' error message.
        s_started = s_agents->Start({{"127.0.0.2", "public", values},
                                     {"127.0.0.3", "private", "1.3.6.1.2.1.1.5.0|4|other\n"}});
    }
    // Deleting the agents after the last test stops them. Resetting the pointer keeps a later
    // suite from reaching a freed object.
    static void TearDownTestSuite() {
        delete s_agents;
        s_agents = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_agents->Error();
        m_settings.Timeout = std::chrono::seconds(1);
        m_settings.RetryCount = 0;
        m_settings.SnmpPort = s_agents->Port();
    }

    // Runs one SnmpQuery with the fixture's client and settings and leaves the rendered text in
    // m_result, which the tests then read with EXPECT_STREQ.
    SnmpStatus Ask(const char* agent, const char* community, const char* oid) {
        return SnmpQuery(m_client, m_settings, agent, community, oid, m_result);
    }

    static SnmpSimAgents* s_agents;
    static bool s_started;
    NetSnmpClient m_client;
    SnmpSessionSettings m_settings;
    char m_result[kSnmpResultSize];
};

SnmpSimAgents* SimulatedAgentsTest::s_agents = nullptr;
bool SimulatedAgentsTest::s_started = false;

// The queried OIDs carry a leading dot while the agent's values file has none, so both forms must
// name the same object.
TEST_F(SimulatedAgentsTest, ValuesOfEveryCommonTypeArriveRendered) {
    struct Case {
        const char* oid;
        const char* text;
    };
    // Expected renderings: high bytes in an octet string pass through unchanged, control bytes
    // become "<0xNN>" while printable ones stay, and an empty octet string gives an empty text
    // rather than a marker.
    const Case cases[] = {
        {".1.3.6.1.2.1.1.5.0", "prn-2F"},
        {".1.3.6.1.2.1.1.6.0", "\x93\x8c\x8b\x9e\x8d\xc5\x8a\xb4\x8b\xb4\x8f\x8a"},
        {".1.3.6.1.2.1.1.4.0", "AB<0x0D><0x0A>"},
        {".1.3.6.1.2.1.1.3.0", "12345"},
        {".1.3.6.1.2.1.1.2.0", "1.3.6.1.4.1.99999.1"},
        {".1.3.6.1.2.1.4.20.1.1.127.0.0.1", "127.0.0.1"},
        {".1.3.6.1.2.1.2.2.1.10.1", "4294967295"},
        {".1.3.6.1.2.1.2.2.1.5.1", "100000000"},
        {".1.3.6.1.2.1.25.3.2.1.5.1", "-1"},
        {".1.3.6.1.2.1.25.3.5.1.2.1", ""},
    };
    for (const Case& c : cases) {
        // Streaming the OID into each expectation names the failing case, since all cases share
        // one loop.
        EXPECT_EQ(Ask("127.0.0.2", "public", c.oid), SnmpStatus::Answered) << c.oid;
        EXPECT_STREQ(m_result, c.text) << c.oid;
    }
}

// A missing object still yields Answered; only the text "Not Support" tells it apart from a value.
TEST_F(SimulatedAgentsTest, AMissingObjectIsNotSupportedAndNotAnError) {
    EXPECT_EQ(Ask("127.0.0.2", "public", ".1.3.6.1.2.1.43.10.2.1.4.1"), SnmpStatus::Answered);
    EXPECT_STREQ(m_result, "Not Support");
}

TEST_F(SimulatedAgentsTest, EachAddressIsItsOwnAgentWithItsOwnCommunity) {
    EXPECT_EQ(Ask("127.0.0.3", "private", ".1.3.6.1.2.1.1.5.0"), SnmpStatus::Answered);
    EXPECT_STREQ(m_result, "other");
    // A community the agent does not know gets no answer at all.
    EXPECT_EQ(Ask("127.0.0.3", "public", ".1.3.6.1.2.1.1.5.0"), SnmpStatus::NoResponse);
    // NoResponse also writes "No Response" into the result, so callers that only read the text see
    // it too.
    EXPECT_STREQ(m_result, "No Response");
}

TEST_F(SimulatedAgentsTest, ASilentAddressGivesNoResponse) {
    EXPECT_EQ(Ask("127.0.0.4", "public", ".1.3.6.1.2.1.1.5.0"), SnmpStatus::NoResponse);
    EXPECT_STREQ(m_result, "No Response");
}

// Each thread owns its own NetSnmpClient and only reads the shared m_settings. Ten threads asking
// five times each must give 50 correct answers.
TEST_F(SimulatedAgentsTest, TenThreadsAskAtOnce) {
    std::atomic<int> right{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 10; ++i) {
        workers.emplace_back([&] {
            NetSnmpClient client;
            char result[kSnmpResultSize];
            for (int k = 0; k < 5; ++k) {
                // A query counts only when its status is Answered and its text matches; a crossed
                // reply from another thread fails the count.
                if (SnmpQuery(client, m_settings, "127.0.0.2", "public", ".1.3.6.1.2.1.1.5.0",
                              result) == SnmpStatus::Answered &&
                    std::string(result) == "prn-2F")
                    ++right;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(right.load(), 50);
}

// Covers an answered query, a timeout and a missing object. Any library output to stdout or stderr
// during these fails the test.
TEST_F(SimulatedAgentsTest, TheLibraryPrintsNothing) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Ask("127.0.0.2", "public", ".1.3.6.1.2.1.1.5.0");
    Ask("127.0.0.4", "public", ".1.3.6.1.2.1.1.5.0");
    Ask("127.0.0.2", "public", ".1.3.6.1.2.1.43.10.2.1.4.1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Binds with port 0 so the system picks a free port, then reads the chosen port back with
// getsockname into *port.
int BoundUdpSocket(const char* address, int* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *port = ntohs(local.sin_port);
    return fd;
}

// A UDP peer on 127.0.0.1 that answers every request with what the script makes
// of it; the script gets the request ID of the request. A stranger (another
// socket, on the given address) can send its own replies to the requester
// first, as a forger on the network would.
class RawAgent {
  public:
    using Script = std::function<std::vector<std::string>(long requestId)>;

    explicit RawAgent(Script script, const char* strangerAddress = nullptr,
                      Script strangerScript = {})
        : m_script(std::move(script)), m_strangerScript(std::move(strangerScript)) {
        m_socket = BoundUdpSocket("127.0.0.1", &m_port);
        if (strangerAddress != nullptr) {
            int unused = 0;
            m_stranger = BoundUdpSocket(strangerAddress, &unused);
        }
        m_thread = std::thread([this] { Serve(); });
    }
    // Serve checks m_stop at least every 50 ms, so the join returns quickly. The sockets are
    // closed only after the join, so Serve never uses a closed descriptor.
    ~RawAgent() {
        m_stop = true;
        m_thread.join();
        close(m_socket);
        if (m_stranger >= 0)
            close(m_stranger);
    }
    int Port() const { return m_port; }
    // Counts every datagram received, retries included; it is atomic because Serve increments it
    // on its own thread.
    int Requests() const { return m_requests; }
    // Copies the last request under the mutex because Serve overwrites it on its own thread.
    std::string LastRequest() const {
        std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }

  private:
    // Polls with a 50 ms timeout so the stop flag is seen without waiting for a datagram. Each
    // request is counted, stored and passed by its request ID to the scripts, and replies go back
    // to the sender's address and port.
    void Serve() {
        while (!m_stop) {
            pollfd wait{m_socket, POLLIN, 0};
            if (poll(&wait, 1, 50) != 1)
                continue;
            unsigned char buffer[4096];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(m_socket, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            // Empty or failed reads are skipped without counting, so Requests reflects real
            // datagrams only.
            if (n <= 0)
                continue;
            ++m_requests;
            {
                std::lock_guard lock(m_mutex);
                m_lastRequest.assign(reinterpret_cast<const char*>(buffer),
                                     static_cast<std::size_t>(n));
            }
            const long id = RequestId(buffer, static_cast<std::size_t>(n));
            // The stranger's replies go out before the agent's, so the client meets the forged
            // ones first.
            if (m_stranger >= 0)
                for (const std::string& reply : m_strangerScript(id))
                    sendto(m_stranger, reply.data(), reply.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), fromLength);
            for (const std::string& reply : m_script(id))
                sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       fromLength);
        }
    }

    // The request ID of an SNMPv1 message with short-form lengths:
    // 30 len 02 01 00 04 clen community A0 len 02 idlen id...
    static long RequestId(const unsigned char* p, std::size_t n) {
        // Offset 5 skips the outer tag and length (2) and the version 02 01 00 (3), landing on the
        // community tag. For "public", p[6] is 6, so i becomes 5+2+6 = 13 (the PDU tag), then 15
        // (the request ID's tag), and the ID bytes start at 17.
        std::size_t i = 2 + 3;
        // A message too short to reach the community length gives ID 0 rather than reading past
        // the buffer.
        if (n < i + 2)
            return 0;
        i += 2 + p[i + 1];
        i += 2; // PDU tag and length
        if (n < i + 2)
            return 0;
        const std::size_t length = p[i + 1];
        long id = 0;
        // Bytes are joined big-endian, and the loop stops at n, so a cut message gives only the
        // bytes present. No sign extension is done.
        for (std::size_t k = 0; k < length && i + 2 + k < n; ++k)
            id = (id << 8) | p[i + 2 + k];
        return id;
    }

    // Called once per received request; the vector it returns is sent in order, and an empty
    // vector means silence.
    Script m_script;
    // Used only when m_stranger is open; an empty Script is never called.
    Script m_strangerScript;
    int m_socket = -1;
    int m_stranger = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    // Mutable so the const LastRequest can lock it.
    mutable std::mutex m_mutex;
    std::string m_lastRequest;
    std::thread m_thread;
};

// Lengths below 0x80 take one byte; longer contents use the 0x82 form with two length bytes, which
// covers up to 65535. Example: 3000 bytes gives 82 0B B8.
std::string Tlv(unsigned char tag, const std::string& contents) {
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

// Always four content bytes, even for small values: 5 encodes as 02 04 00 00 00 05.
std::string Integer(long value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return Tlv(0x02, bytes);
}

// A GetResponse with one binding of sysName.0 holding the given encoded value.
std::string Response(long requestId, const std::string& encodedValue, long errorStatus = 0,
                     const std::string& community = "public") {
    // The encoded OID is the same sysName.0 that the tests request.
    const std::string oid = Tlv(0x06, std::string("\x2B\x06\x01\x02\x01\x01\x05\x00", 8));
    const std::string bindings = Tlv(0x30, Tlv(0x30, oid + encodedValue));
    // The error index is 1 whenever errorStatus is non-zero, pointing at the single binding;
    // otherwise both are 0.
    const std::string pdu = Tlv(0xA2, Integer(requestId) + Integer(errorStatus) +
                                          Integer(errorStatus ? 1 : 0) + bindings);
    // Version is a single zero byte (SNMPv1), followed by the community as an octet string and
    // then the PDU.
    return Tlv(0x30, Tlv(0x02, std::string(1, '\0')) + Tlv(0x04, community) + pdu);
}

// A null text marks the oversized case, which is checked against a length instead of a fixed
// string.
struct BrokenReplyCase {
    const char* name;
    RawAgent::Script script;
    SnmpStatus status;
    const char* text;
};

// Each case gets a fresh RawAgent on its own port and a fresh client, so no reply can leak from
// one case into the next.
TEST(BrokenReplies, NeverCrashOrHangAndCountAsNoAnswerWhenUnreadable) {
    // 3000 bytes is more than the result buffer; the expectation below wants the text cut to 1023
    // characters.
    const std::string bigText(3000, 'x');
    const BrokenReplyCase cases[] = {
        {"well-formed",
         [](long id) { return std::vector<std::string>{Response(id, Tlv(0x04, "ok"))}; },
         SnmpStatus::Answered, "ok"},
        {"garbage", [](long) { return std::vector<std::string>{"\x30\x84garbage"}; },
         SnmpStatus::NoResponse, "No Response"},
        {"truncated",
         [](long id) {
             // Keeping only the first 20 bytes leaves a message whose declared lengths run past
             // its end.
             return std::vector<std::string>{Response(id, Tlv(0x04, "ok")).substr(0, 20)};
         },
         SnmpStatus::NoResponse, "No Response"},
        {"wrong request ID",
         [](long id) { return std::vector<std::string>{Response(id + 1, Tlv(0x04, "ok"))}; },
         SnmpStatus::NoResponse, "No Response"},
        {"answered twice",
         [](long id) {
             // When two replies carry the same ID, the first one is taken.
             return std::vector<std::string>{Response(id, Tlv(0x04, "first")),
                                             Response(id, Tlv(0x04, "second"))};
         },
         SnmpStatus::Answered, "first"},
        {"wrong reply first",
         [](long id) {
             // A reply with another request ID is skipped, and the wait goes on to the matching
             // one.
             return std::vector<std::string>{Response(id + 7, Tlv(0x04, "stale")),
                                             Response(id, Tlv(0x04, "fresh"))};
         },
         SnmpStatus::Answered, "fresh"},
        {"oversized text",
         [&](long id) { return std::vector<std::string>{Response(id, Tlv(0x04, bigText))}; },
         SnmpStatus::Answered, nullptr},
        {"error status",
         [](long id) { return std::vector<std::string>{Response(id, Tlv(0x05, ""), 2)}; },
         SnmpStatus::Answered, "Not Support"},
        {"null value",
         [](long id) { return std::vector<std::string>{Response(id, Tlv(0x05, ""))}; },
         SnmpStatus::Answered, "Invalid type(5)"},
        // Opaque arrives as its octets, also where net-snmp recognises a wrapped
        // float, double or 64-bit number inside.
        {"opaque",
         [](long id) {
             // Opaque contents are rendered as one "<0xNN>" per octet.
             return std::vector<std::string>{Response(id, Tlv(0x44, std::string("\x01\x0A", 2)))};
         },
         SnmpStatus::Answered, "<0x01><0x0A>"},
        {"opaque float",
         [](long id) {
             return std::vector<std::string>{
                 Response(id, Tlv(0x44, std::string("\x9F\x78\x04\x3F\x80\x00\x00", 7)))};
         },
         SnmpStatus::Answered, "<0x9F><0x78><0x04><0x3F><0x80><0x00><0x00>"},
        {"opaque double",
         [](long id) {
             return std::vector<std::string>{Response(
                 id, Tlv(0x44, std::string("\x9F\x79\x08\x3F\xF0\x00\x00\x00\x00\x00\x00", 11)))};
         },
         SnmpStatus::Answered,
         "<0x9F><0x79><0x08><0x3F><0xF0><0x00><0x00><0x00><0x00><0x00><0x00>"},
        {"opaque counter64",
         [](long id) {
             return std::vector<std::string>{
                 Response(id, Tlv(0x44, std::string("\x9F\x76\x02\x01\x00", 5)))};
         },
         SnmpStatus::Answered, "<0x9F><0x76><0x02><0x01><0x00>"},
        {"opaque unsigned 64",
         [](long id) {
             return std::vector<std::string>{
                 Response(id, Tlv(0x44, std::string("\x9F\x7B\x03\x00\x80\x00", 6)))};
         },
         SnmpStatus::Answered, "<0x9F><0x7B><0x03><0x00><0x80><0x00>"},
        {"opaque signed 64",
         [](long id) {
             return std::vector<std::string>{
                 Response(id, Tlv(0x44, std::string("\x9F\x7A\x01\xFF", 4)))};
         },
         SnmpStatus::Answered, "<0x9F><0x7A><0x01><0xFF>"},
        // net-snmp refuses to decode these values and drops the whole reply.
        {"ip address of three octets",
         [](long id) {
             return std::vector<std::string>{
                 Response(id, Tlv(0x40, std::string("\x01\x02\x03", 3)))};
         },
         SnmpStatus::NoResponse, "No Response"},
        {"sequence as value",
         [](long id) {
             return std::vector<std::string>{
                 Response(id, Tlv(0x30, Tlv(0x02, std::string(1, '\x05'))))};
         },
         SnmpStatus::NoResponse, "No Response"},
    };
    for (const BrokenReplyCase& c : cases) {
        RawAgent agent(c.script);
        NetSnmpClient client;
        // Aggregate order is timeout, retry count, port.
        const SnmpSessionSettings settings{std::chrono::seconds(1), 0, agent.Port()};
        char result[kSnmpResultSize];
        EXPECT_EQ(SnmpQuery(client, settings, "127.0.0.1", "public", ".1.3.6.1.2.1.1.5.0", result),
                  c.status)
            << c.name;
        // A null text means the oversized case: the result must be exactly 1023 'x' characters.
        if (c.text != nullptr)
            EXPECT_STREQ(result, c.text) << c.name;
        else
            EXPECT_EQ(std::string(result), std::string(1023, 'x')) << c.name;
    }
}

// A script that never replies, so only the stranger's socket speaks.
std::vector<std::string> Silence(long) {
    return {};
}

// A reply counts only when it comes from the address and port the request went
// to and carries the request's community; anything else is ignored and the wait
// goes on.
TEST(ForeignReplies, AreIgnoredAndTheWaitGoesOn) {
    // Forged and real differ only in text, so the result shows which reply was taken.
    const auto forged = [](long id) {
        return std::vector<std::string>{Response(id, Tlv(0x04, "forged"))};
    };
    const auto real = [](long id) {
        return std::vector<std::string>{Response(id, Tlv(0x04, "real"))};
    };
    struct Case {
        const char* name;
        const char* strangerAddress;
        RawAgent::Script stranger;
        RawAgent::Script agent;
        SnmpStatus status;
        const char* text;
    };
    // The first case binds the stranger on the agent's own address but another port. "publi" is a
    // prefix of the request's community, so a prefix match would not accept it.
    const Case cases[] = {
        {"another port of the agent's address", "127.0.0.1", forged, Silence,
         SnmpStatus::NoResponse, "No Response"},
        {"another address", "127.0.0.5", forged, Silence, SnmpStatus::NoResponse, "No Response"},
        {"forged before the real reply", "127.0.0.5", forged, real, SnmpStatus::Answered, "real"},
        {"another community",
         nullptr,
         {},
         [](long id) {
             return std::vector<std::string>{Response(id, Tlv(0x04, "forged"), 0, "private")};
         },
         SnmpStatus::NoResponse,
         "No Response"},
        {"another community, then the right one",
         nullptr,
         {},
         [](long id) {
             return std::vector<std::string>{Response(id, Tlv(0x04, "forged"), 0, "publi"),
                                             Response(id, Tlv(0x04, "real"))};
         },
         SnmpStatus::Answered,
         "real"},
        {"an error status from a stranger", "127.0.0.5",
         [](long id) { return std::vector<std::string>{Response(id, Tlv(0x05, ""), 2)}; }, real,
         SnmpStatus::Answered, "real"},
    };
    for (const Case& c : cases) {
        RawAgent agent(c.agent, c.strangerAddress, c.stranger);
        NetSnmpClient client;
        char result[kSnmpResultSize];
        // A 500 ms timeout keeps the NoResponse cases short.
        EXPECT_EQ(SnmpQuery(client, {std::chrono::milliseconds(500), 0, agent.Port()}, "127.0.0.1",
                            "public", ".1.3.6.1.2.1.1.5.0", result),
                  c.status)
            << c.name;
        EXPECT_STREQ(result, c.text) << c.name;
    }
}

// Ten workers whose agents send broken replies before the right one: every
// worker gets its own answer (and a ThreadSanitizer build stays silent).
TEST(BrokenReplies, TenWorkersAtOnceEachGetTheirOwnAnswer) {
    std::atomic<int> right{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 10; ++i) {
        // i is copied into each thread and right is shared. mine is declared before agent, so it
        // outlives the script that holds a reference to it.
        workers.emplace_back([&right, i] {
            const std::string mine = "worker " + std::to_string(i);
            // Four unusable replies precede the right one: garbage, a truncated message, a
            // three-octet IP address and a wrong ID. The client has to wait past all four to reach
            // the worker's own text.
            RawAgent agent([&mine](long id) {
                return std::vector<std::string>{
                    "\x30\x84garbage", Response(id, Tlv(0x04, "ok")).substr(0, 20),
                    Response(id, Tlv(0x40, std::string("\x01\x02\x03", 3))),
                    Response(id + 1, Tlv(0x04, "stale")), Response(id, Tlv(0x04, mine))};
            });
            NetSnmpClient client;
            char result[kSnmpResultSize];
            // Two seconds per query leaves room while ten agents and clients compete at once.
            for (int k = 0; k < 5; ++k)
                if (SnmpQuery(client, {std::chrono::seconds(2), 0, agent.Port()}, "127.0.0.1",
                              "public", ".1.3.6.1.2.1.1.5.0", result) == SnmpStatus::Answered &&
                    mine == result)
                    ++right;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(right.load(), 50);
}

// Checks the bytes of the request the client sends, as captured by the raw agent.
TEST(Request, IsAVersion1GetOfOneBindingWithANullValue) {
    RawAgent agent([](long id) {
        return std::vector<std::string>{Response(id, Tlv(0x04, "ok"), 0, "commun")};
    });
    NetSnmpClient client;
    char result[kSnmpResultSize];
    ASSERT_EQ(SnmpQuery(client, {std::chrono::seconds(1), 0, agent.Port()}, "127.0.0.1", "commun",
                        ".1.3.6.1.2.1.1.5.0", result),
              SnmpStatus::Answered);
    const std::string request = agent.LastRequest();
    // SEQUENCE { version 0, community, GetRequest { id, 0, 0, { { sysName.0, NULL } } } }
    const std::string head = std::string("\x02\x01\x00\x04\x06", 5) + "commun" + "\xA0";
    // Ensures the request is long enough before substr, so a short request fails cleanly.
    ASSERT_GE(request.size(), 2 + head.size());
    EXPECT_EQ(request.substr(2, head.size()), head);
    // The request must end with this sequence. 0x0E = 14 covers the inner sequence's 2 + 12 bytes,
    // and 0x0C = 12 covers the 10-byte OID plus the 2-byte NULL value 05 00.
    const std::string binding("\x30\x0E\x30\x0C\x06\x08\x2B\x06\x01\x02\x01\x01\x05\x00\x05\x00",
                              16);
    EXPECT_EQ(request.substr(request.size() - binding.size()), binding);
}

// A retry count of 2 means one first send plus two retries, so 3 requests reach the silent agent
// over about three seconds.
TEST(BrokenReplies, EveryRetrySendsTheRequestAgain) {
    RawAgent agent([](long) { return std::vector<std::string>{}; });
    NetSnmpClient client;
    const SnmpSessionSettings settings{std::chrono::seconds(1), 2, agent.Port()};
    char result[kSnmpResultSize];
    EXPECT_EQ(SnmpQuery(client, settings, "127.0.0.1", "public", ".1.3.6.1.2.1.1.5.0", result),
              SnmpStatus::NoResponse);
    EXPECT_EQ(agent.Requests(), 3);
}

TEST(WideIntegers, ArriveWithTheOctetsTheAgentSent) {
    // The library narrows an integer to 32 bits while it decodes: 2^32 + 100
    // would come out as 100, a believable level. The client hands over the
    // octets as sent, so that a reader sees the value is wider than its type.
    struct Case {
        const char* name;
        std::string encoded;
        std::vector<std::uint8_t> octets;
    };
    const Case cases[] = {
        {"INTEGER 2^32 + 100",
         Tlv(0x02, std::string("\x01\x00\x00\x00\x64", 5)),
         {0x01, 0x00, 0x00, 0x00, 0x64}},
        {"INTEGER -2^40",
         Tlv(0x02, std::string("\xFF\x00\x00\x00\x00\x00", 6)),
         {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"Gauge32 2^32 + 5",
         Tlv(0x42, std::string("\x01\x00\x00\x00\x05", 5)),
         {0x01, 0x00, 0x00, 0x00, 0x05}},
        {"INTEGER 100", Tlv(0x02, std::string("\x64", 1)), {0x64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawAgent agent([&](long id) { return std::vector<std::string>{Response(id, c.encoded)}; });
        NetSnmpClient client;
        // Get takes the OID as numbers rather than text, nine parts for sysName.0.
        const std::uint32_t oid[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
        SnmpRequest request;
        request.Agent = "127.0.0.1";
        request.Community = "public";
        request.Oid = oid;
        request.OidLength = 9;
        request.Timeout = std::chrono::seconds(1);
        request.Port = agent.Port();
        // Calling Get directly skips SnmpQuery's rendering, so Value holds the raw octets the
        // agent sent.
        const SnmpReply reply = client.Get(request);
        ASSERT_EQ(reply.Outcome, SnmpOutcome::Answered);
        EXPECT_EQ(reply.Value, c.octets);
    }
}

} // namespace
} // namespace qivor
