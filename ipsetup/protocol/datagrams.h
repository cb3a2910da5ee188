#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ipsetup {

using Datagram = std::vector<std::uint8_t>;
using AddressBytes = std::array<std::uint8_t, 4>;

inline constexpr const char* kDefaultDestination = "255.255.255.255";
inline constexpr std::uint16_t kDefaultPort = 5001;
inline constexpr std::chrono::milliseconds kReceiveWait{1000};
// The longest any exchange listens for replies after its request went out. Each
// wait ends a second after the last reply, so a device that keeps answering
// would otherwise hold the exchange for ever; what arrived within this limit is
// kept.
inline constexpr std::chrono::milliseconds kExchangeLimit{30000};
// Replies are read into a buffer of this size; anything longer is cut.
inline constexpr std::size_t kReceiveBufferSize = 100;
inline constexpr std::size_t kHeaderSize = 10;

inline constexpr std::uint8_t kElementMask = 1;
inline constexpr std::uint8_t kElementGateway = 2;
inline constexpr std::uint8_t kElementMac = 10;
inline constexpr std::uint8_t kElementRestart = 16;
inline constexpr std::uint8_t kElementListEnd = 255;

// The last three MAC bytes (characters 7 to 12 of the MAC text); empty when
// no server has been chosen, which shifts the rest of a request up by six bytes.
std::string MacSuffix(const std::string& selectedMac);

Datagram BuildSearchRequest();
Datagram BuildInformationRequest(const std::string& selectedMac);
// The IP address travels exactly as typed; mask and gateway as bytes.
Datagram BuildSettingRequest(const std::string& selectedMac, const std::string& ipText,
                             const AddressBytes& mask, const AddressBytes& gateway);
Datagram BuildRestartRequest(const std::string& selectedMac, const std::string& ipText,
                             const AddressBytes& mask, const AddressBytes& gateway);

} // namespace ipsetup
