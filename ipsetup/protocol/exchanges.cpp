/*
 * Runs four UDP exchanges with a setup server: search, read, write and restart. Each builds its
 * request, then Start switches broadcast on and sends it. Replies are read into a receive buffer
 * and their element lists walked. Search and read keep listening until Receive yields no datagram,
 * the exchange limit passes or a reply ends the exchange; write judges only the first reply, and
 * restart drops what comes back. BusyCursor keeps the busy hook on from the send until the
 * exchange returns, on every return path.
 */
#include "ipsetup/protocol/exchanges.h"

#include "ipsetup/protocol/address_text.h"
#include "ipsetup/protocol/element_walk.h"

#include <chrono>
#include <optional>
#include <span>

namespace ipsetup {

namespace {

// Tracks the busy hook's state so busy(true) and busy(false) are each called once per switch, and
// the destructor makes any missed Off; only a reference to the hooks is kept, so they must outlive
// it.
class BusyCursor {
  public:
    explicit BusyCursor(const ExchangeHooks& hooks) : m_hooks(hooks) {}
    ~BusyCursor() { Off(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void On() {
        if (!m_on && m_hooks.busy)
            m_hooks.busy(true);
        m_on = true;
    }
    void Off() {
        if (m_on && m_hooks.busy)
            m_hooks.busy(false);
        m_on = false;
    }

  private:
    const ExchangeHooks& m_hooks;
    bool m_on = false;
};

// Switches broadcast on, shows the busy cursor and sends; returns the error report.
std::string Start(UdpEndpoint& endpoint, BusyCursor& cursor, const Datagram& request) {
    if (std::string error = endpoint.EnableBroadcast(); !error.empty())
        return error;
    // Broadcast is switched on before the cursor, so a failure there returns with the cursor never
    // shown; a failed send leaves it on until the BusyCursor goes away.
    cursor.On();
    return endpoint.Send(request);
}

WalkResult Walk(const ReceiveBuffer& buffer) {
    return WalkReplyElements(std::span<const std::uint8_t, kReceiveBufferSize>(buffer));
}

bool GotDatagram(const ReceiveResult& received) {
    return received.status == ReceiveStatus::Datagram || received.status == ReceiveStatus::Oversize;
}

// A datagram too long for the buffer is handled, but when it is the first one
// of the exchange the exchange ends after it.
bool GoesOn(const ReceiveResult& received, bool receivedBefore) {
    return received.status != ReceiveStatus::Oversize || receivedBefore;
}

// When an exchange whose request has just gone out stops listening at the latest.
std::chrono::steady_clock::time_point ExchangeEnd(const UdpEndpoint& endpoint) {
    return std::chrono::steady_clock::now() + endpoint.Settings().exchangeLimit;
}

// Reads replies until the wait runs out, the exchange's time is up or a reply
// ends the exchange; each reply with a normal element list is handed on.
// Returns the error report.
std::string
CollectReplies(UdpEndpoint& endpoint,
               const std::function<void(const ReceiveResult&, const WalkResult&)>& onReply) {
    // The deadline is fixed once, after the send, so replies that keep coming cannot stretch the
    // exchange past the limit.
    const auto end = ExchangeEnd(endpoint);
    ReceiveBuffer buffer;
    for (bool receivedBefore = false;; receivedBefore = true) {
        const ReceiveResult received = endpoint.Receive(buffer, end);
        if (received.status == ReceiveStatus::Error)
            return received.error;
        if (!GotDatagram(received))
            return {};
        const WalkResult walk = Walk(buffer);
        // An ending reply stops the whole exchange, while an Ignored one (first byte 0) is skipped
        // and listening goes on.
        if (walk.status == WalkStatus::Ended)
            return {};
        if (walk.status == WalkStatus::Normal)
            onReply(received, walk);
        if (!GoesOn(received, receivedBefore))
            return {};
    }
}

} // namespace

SearchResult SearchServers(UdpEndpoint& endpoint, const ExchangeHooks& hooks,
                           const std::function<void(const std::string& mac)>& onFound) {
    BusyCursor cursor(hooks);
    SearchResult result;
    result.error = Start(endpoint, cursor, BuildSearchRequest());
    if (!result.error.empty())
        return result;
    result.error =
        CollectReplies(endpoint, [&onFound](const ReceiveResult&, const WalkResult& walk) {
            // Replies without a MAC element are passed over; repeats are not checked, so a server
            // answering twice is reported twice.
            if (!walk.mac.empty() && onFound)
                onFound(walk.mac);
        });
    return result;
}

ReadResult ReadServerSettings(UdpEndpoint& endpoint, const std::string& selectedMac,
                              const ExchangeHooks& hooks,
                              const std::function<void(const ServerAddresses&)>& onFields) {
    ReadResult result;
    // The callee gets empty fields before the request goes out, then again on each reply.
    if (onFields)
        onFields(result.fields);
    BusyCursor cursor(hooks);
    result.error = Start(endpoint, cursor, BuildInformationRequest(selectedMac));
    if (!result.error.empty())
        return result;
    result.error = CollectReplies(
        endpoint, [&result, &onFields](const ReceiveResult& received, const WalkResult& walk) {
            // Each normal reply overwrites the fields, so when several servers answer, the last
            // one read wins; the address is the reply's source, not an element.
            result.fields = {received.sourceAddress, walk.mask, walk.gateway};
            result.replied = true;
            if (onFields)
                onFields(result.fields);
        });
    return result;
}

bool IsUpdated(const ServerAddresses& typed, const ServerAddresses& reply) {
    return typed == reply;
}

namespace {

using AddressRequestBuilder = Datagram (*)(const std::string&, const std::string&,
                                           const AddressBytes&, const AddressBytes&);

// Converts mask and gateway to bytes and builds the request; on a part that is
// not an integer, names it and builds nothing.
std::optional<Datagram> BuildAddressRequest(AddressRequestBuilder build,
                                            const std::string& selectedMac,
                                            const ServerAddresses& texts, std::string& badPart) {
    // The mask is converted first, so when both are bad only the mask's part is named; the address
    // text is not converted and goes out as typed.
    const AddressConversion mask = AddressTextToBytes(texts.mask);
    if (!mask.converted) {
        badPart = mask.badPart;
        return std::nullopt;
    }
    const AddressConversion gateway = AddressTextToBytes(texts.gateway);
    if (!gateway.converted) {
        badPart = gateway.badPart;
        return std::nullopt;
    }
    return build(selectedMac, texts.address, mask.bytes, gateway.bytes);
}

} // namespace

WriteResult WriteServerSettings(UdpEndpoint& endpoint, const std::string& selectedMac,
                                const ServerAddresses& typed, const ExchangeHooks& hooks) {
    WriteResult result;
    // The request is built before the cursor exists, so a conversion error never touches the busy
    // hook.
    const std::optional<Datagram> request =
        BuildAddressRequest(BuildSettingRequest, selectedMac, typed, result.badPart);
    if (!request) {
        result.outcome = WriteOutcome::ConversionError;
        return result;
    }

    BusyCursor cursor(hooks);
    result.error = Start(endpoint, cursor, *request);
    if (!result.error.empty()) {
        result.outcome = WriteOutcome::Failed;
        return result;
    }

    ReceiveBuffer buffer;
    // One Receive is made, with no exchange deadline passed, and only its datagram is judged.
    const ReceiveResult received = endpoint.Receive(buffer);
    if (received.status == ReceiveStatus::Error) {
        result.outcome = WriteOutcome::Failed;
        result.error = received.error;
        return result;
    }
    if (!GotDatagram(received)) {
        result.outcome = WriteOutcome::NoReply;
        return result;
    }
    const WalkResult walk = Walk(buffer);
    if (walk.status == WalkStatus::Ended) {
        result.outcome = WriteOutcome::Ended;
        return result;
    }
    // An Ignored reply counts as NotUpdated and leaves fieldsFromReply false, so result.reply
    // stays empty.
    if (walk.status == WalkStatus::Ignored) {
        result.outcome = WriteOutcome::NotUpdated;
        return result;
    }
    result.fieldsFromReply = true;
    result.reply = {received.sourceAddress, walk.mask, walk.gateway};
    result.outcome =
        IsUpdated(typed, result.reply) ? WriteOutcome::Updated : WriteOutcome::NotUpdated;
    return result;
}

RestartResult RestartServer(UdpEndpoint& endpoint, const std::string& selectedMac,
                            const ServerAddresses& shown, const ExchangeHooks& hooks,
                            const std::function<void()>& onSent) {
    RestartResult result;
    const std::optional<Datagram> request =
        BuildAddressRequest(BuildRestartRequest, selectedMac, shown, result.badPart);
    if (!request) {
        result.outcome = RestartOutcome::ConversionError;
        return result;
    }

    {
        BusyCursor cursor(hooks);
        result.error = Start(endpoint, cursor, *request);
    }
    if (!result.error.empty()) {
        result.outcome = RestartOutcome::Failed;
        return result;
    }
    if (onSent)
        onSent();

    // Whatever the server says after a restart is read and dropped.
    const auto end = ExchangeEnd(endpoint);
    ReceiveBuffer buffer;
    for (;;) {
        const ReceiveResult received = endpoint.Receive(buffer, end);
        if (received.status == ReceiveStatus::Error) {
            result.outcome = RestartOutcome::Failed;
            result.error = received.error;
            return result;
        }
        // Replies are never walked here, oversize ones included; the loop ends at the first
        // Receive without a datagram, with the outcome left as the result was made.
        if (!GotDatagram(received))
            return result;
    }
}

} // namespace ipsetup
