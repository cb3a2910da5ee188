/*
 * Builds the request datagrams of the setup exchange. Each starts with a three-letter tag, the MAC
 * suffix and one command byte, which with a full suffix fill the ten-byte header. Setting and
 * restart requests then carry the IP text as typed, mask and gateway as type-length-value
 * elements, and the 255 list end.
 */
#include "ipsetup/protocol/datagrams.h"

namespace ipsetup {

namespace {

void Append(Datagram& datagram, const std::string& text) {
    datagram.insert(datagram.end(), text.begin(), text.end());
}

Datagram Header(const std::string& suffix, char command) {
    Datagram datagram;
    Append(datagram, "KVT");
    Append(datagram, suffix);
    datagram.push_back(static_cast<std::uint8_t>(command));
    return datagram;
}

void AppendAddressElement(Datagram& datagram, std::uint8_t type, const AddressBytes& bytes) {
    datagram.push_back(type);
    // The length byte lets a reader skip the element: 2 + 4 = 6 bytes each.
    datagram.push_back(4);
    datagram.insert(datagram.end(), bytes.begin(), bytes.end());
}

Datagram SettingBody(const std::string& selectedMac, const std::string& ipText,
                     const AddressBytes& mask, const AddressBytes& gateway) {
    Datagram datagram = Header(MacSuffix(selectedMac), 'I');
    Append(datagram, ipText);
    AppendAddressElement(datagram, kElementMask, mask);
    AppendAddressElement(datagram, kElementGateway, gateway);
    return datagram;
}

} // namespace

std::string MacSuffix(const std::string& selectedMac) {
    if (selectedMac.size() <= 6)
        return {};
    return selectedMac.substr(6, 6);
}

Datagram BuildSearchRequest() {
    // The search names no server, so its suffix is six '0' characters.
    return Header("000000", 'J');
}

Datagram BuildInformationRequest(const std::string& selectedMac) {
    return Header(MacSuffix(selectedMac), 'J');
}

Datagram BuildSettingRequest(const std::string& selectedMac, const std::string& ipText,
                             const AddressBytes& mask, const AddressBytes& gateway) {
    Datagram datagram = SettingBody(selectedMac, ipText, mask, gateway);
    datagram.push_back(kElementListEnd);
    return datagram;
}

Datagram BuildRestartRequest(const std::string& selectedMac, const std::string& ipText,
                             const AddressBytes& mask, const AddressBytes& gateway) {
    Datagram datagram = SettingBody(selectedMac, ipText, mask, gateway);
    datagram.insert(datagram.end(), {kElementRestart, 1, 1, kElementListEnd});
    return datagram;
}

} // namespace ipsetup
