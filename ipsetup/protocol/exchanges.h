#pragma once

#include "ipsetup/protocol/udp_endpoint.h"

#include <functional>
#include <string>

namespace ipsetup {

// What a window (or the command line) lends an exchange: the busy cursor,
// switched on once a request is sent and off again on every way out.
struct ExchangeHooks {
    std::function<void(bool busy)> busy;
};

struct ServerAddresses {
    std::string address;
    std::string mask;
    std::string gateway;
    bool operator==(const ServerAddresses&) const = default;
};

// error is empty unless a socket error ended the exchange.
struct SearchResult {
    std::string error;
};

// onFound gets each MAC text as its reply arrives.
SearchResult SearchServers(UdpEndpoint& endpoint, const ExchangeHooks& hooks,
                           const std::function<void(const std::string& mac)>& onFound);

struct ReadResult {
    bool replied = false; // some reply set the fields
    ServerAddresses fields;
    std::string error;
};

// onFields is called with empty texts first, then with each reply's texts.
ReadResult ReadServerSettings(UdpEndpoint& endpoint, const std::string& selectedMac,
                              const ExchangeHooks& hooks,
                              const std::function<void(const ServerAddresses&)>& onFields);

enum class WriteOutcome {
    NoReply,
    Updated,
    NotUpdated,
    Ended,           // the reply's element list ended the exchange: nothing to show
    ConversionError, // mask or gateway part not an integer; nothing sent
    Failed,          // socket error
};

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::NoReply;
    bool fieldsFromReply = false; // false: the fields keep the typed texts
    ServerAddresses reply;
    std::string badPart;
    std::string error;
};

WriteResult WriteServerSettings(UdpEndpoint& endpoint, const std::string& selectedMac,
                                const ServerAddresses& typed, const ExchangeHooks& hooks);

// Each text typed must equal the reply's, character for character.
bool IsUpdated(const ServerAddresses& typed, const ServerAddresses& reply);

enum class RestartOutcome { Done, ConversionError, Failed };

struct RestartResult {
    RestartOutcome outcome = RestartOutcome::Done;
    std::string badPart;
    std::string error;
};

// onSent runs once the request is out (the window empties its fields then).
RestartResult RestartServer(UdpEndpoint& endpoint, const std::string& selectedMac,
                            const ServerAddresses& shown, const ExchangeHooks& hooks,
                            const std::function<void()>& onSent);

} // namespace ipsetup
