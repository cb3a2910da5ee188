#pragma once

#include <string>
#include <string_view>

namespace qivor {

// How one printer is spoken to: the SNMP version and what authenticates the
// requests. A plain value, made once per printer from its community field and
// handed to the client with every request, whatever engine sends them.

enum class SnmpProtocolVersion { V1, V2c, V3 };

enum class SnmpSecurityLevel { NoAuthNoPriv, AuthNoPriv, AuthPriv };
enum class SnmpAuthProtocol { Md5, Sha, Sha224, Sha256, Sha384, Sha512 };
enum class SnmpPrivProtocol { Des, Aes, Aes192, Aes256 };

// The shortest passphrase the user-based security model turns into a key.
inline constexpr std::size_t kMinimumPassphraseLength = 8;

struct SnmpUserSecurity {
    std::string User;
    SnmpSecurityLevel Level = SnmpSecurityLevel::NoAuthNoPriv;
    SnmpAuthProtocol AuthProtocol = SnmpAuthProtocol::Sha;
    std::string AuthPassphrase; // secret: never shown, logged or stored elsewhere
    SnmpPrivProtocol PrivProtocol = SnmpPrivProtocol::Aes;
    std::string PrivPassphrase; // secret, as above
    std::string Context;        // context name; empty is the default context
};

struct SnmpSecurity {
    SnmpProtocolVersion Version = SnmpProtocolVersion::V1;
    std::string Community; // v1 and v2c
    SnmpUserSecurity Usm;  // v3
};

// What a list file's community field asks for: a plain name is a community of
// the office's default version, "v2c:NAME" the community NAME over v2c and
// "v3:PROFILE" the v3 profile PROFILE. The prefixes count only at the start and
// only in lower case.
struct CommunityField {
    SnmpProtocolVersion Version = SnmpProtocolVersion::V1;
    std::string_view Name; // the community, or the profile's name for v3
};

CommunityField ParseCommunityField(std::string_view field, SnmpProtocolVersion plainVersion);

} // namespace qivor
