/*
 * Reads a printer's community field into the SNMP version and credentials it is spoken to with.
 * ParseCommunityField splits off a lower-case "v2c:" or "v3:" prefix, and PlainCommunityVersion
 * picks the version for an unprefixed name from the setting. ResolveSnmpSecurity combines the two:
 * v3 names go to the profile lookup, other names become the community.
 */
#include "qivor/snmp/snmp_security.h"

#include "qivor/snmp/snmp_target.h"

namespace qivor {

namespace {

constexpr std::string_view kV2cPrefix = "v2c:";
constexpr std::string_view kV3Prefix = "v3:";

} // namespace

CommunityField ParseCommunityField(std::string_view field, SnmpProtocolVersion plainVersion) {
    if (field.starts_with(kV2cPrefix))
        return {SnmpProtocolVersion::V2c, field.substr(kV2cPrefix.size())};
    if (field.starts_with(kV3Prefix))
        return {SnmpProtocolVersion::V3, field.substr(kV3Prefix.size())};
    // Without a prefix the default decides, and anything but V2c, V3 included, falls back to V1;
    // for example "public" with V2c gives V2c "public", and "v2c:" gives V2c with an empty name.
    return {plainVersion == SnmpProtocolVersion::V2c ? SnmpProtocolVersion::V2c
                                                     : SnmpProtocolVersion::V1,
            field};
}

SnmpProtocolVersion PlainCommunityVersion(std::string_view snmpVersionSetting) {
    // Only the exact texts "2c" and "2C" select v2c; "v2c", " 2c" or an empty setting all give v1.
    return snmpVersionSetting == "2c" || snmpVersionSetting == "2C" ? SnmpProtocolVersion::V2c
                                                                    : SnmpProtocolVersion::V1;
}

bool ResolveSnmpSecurity(std::string_view field, SnmpProtocolVersion plainVersion,
                         const SnmpV3Profiles& profiles, SnmpSecurity& security,
                         std::string& reason) {
    // Resetting first means no field from an earlier printer survives into this one, whichever
    // branch returns.
    security = SnmpSecurity{};
    const CommunityField parsed = ParseCommunityField(field, plainVersion);
    security.Version = parsed.Version;
    if (parsed.Version == SnmpProtocolVersion::V3)
        return profiles.Find(parsed.Name, security.Usm, reason);
    // Any empty name, prefixed or plain, is refused here before a community is set.
    if (parsed.Name.empty()) {
        reason = "SNMP v2c community missing after v2c:";
        return false;
    }
    // Copied because parsed.Name only views the caller's field.
    security.Community = std::string(parsed.Name);
    return true;
}

} // namespace qivor
