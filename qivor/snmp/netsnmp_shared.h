#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// What the clients over net-snmp share: the library set up once (no files, no
// log), the lock every call into the library holds, and a decoded value handed
// back as its BER tag and contents octets.
void InitialiseNetSnmp();
std::mutex& NetSnmpLibraryMutex();
void CopyNetSnmpValue(const netsnmp_variable_list& var, SnmpReply& reply);

// A v3 user with the keys made from its passphrases, made once and used for
// every message to every engine; its copies of the passphrases are wiped when it
// goes. Null when the library cannot use its protocols or make its keys.
class NetSnmpUser;
std::shared_ptr<const NetSnmpUser> MakeNetSnmpUser(const SnmpUserSecurity& usm);
// Whether user was made from exactly these settings.
bool IsNetSnmpUserFor(const NetSnmpUser& user, const SnmpUserSecurity& usm);

// One encoded request with its request and message IDs, or the outcome that
// tells why it could not be made.
struct NetSnmpMessage {
    SnmpOutcome Failure = SnmpOutcome::Answered;
    long RequestId = 0;
    long MessageId = 0;
    std::vector<std::uint8_t> Octets;
};

// Builds the message of request: v1 or v2c with the request's community, or v3
// for user (null for the others) with keys localised for the engine, a
// discovery probe without bindings while engineId is empty.
NetSnmpMessage EncodeNetSnmpMessage(const SnmpRequest& request, const NetSnmpUser* user,
                                    std::vector<unsigned char>& engineId);

// What one datagram from the agent is to the request waiting for it.
enum class NetSnmpArrival {
    Ignored,  // not for this request (or unreadable): keep waiting
    Answered, // the answer, or a report or failed check that ends the request
    Engine,   // the answer to a discovery probe: engineId is set
    Retime,   // a report that the clocks were apart; they are matched now
};

// Reads a datagram from the request's agent as the answer to sent. An answer
// gives every binding in reply.Bindings as it came (exceptions included), an
// error status its status and index, a v3 report or failed check its outcome.
NetSnmpArrival ReadNetSnmpMessage(const std::uint8_t* data, std::size_t length,
                                  const NetSnmpMessage& sent, const SnmpRequest& request,
                                  const NetSnmpUser* user, std::vector<unsigned char>& engineId,
                                  SnmpReply& reply);

} // namespace qivor
