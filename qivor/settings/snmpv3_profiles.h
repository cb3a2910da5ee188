#pragma once

#include <string>
#include <string_view>

#include "qivor/settings/profile.h"
#include "qivor/snmp/snmp_security.h"

namespace qivor {

// The SNMPv3 profiles: "QIVOR-snmpv3.ini" beside the settings file, one section
// per profile with User, Level (noAuthNoPriv, authNoPriv, authPriv),
// AuthProtocol (SHA, SHA-224, SHA-256, SHA-384, SHA-512, MD5), AuthPassphrase,
// PrivProtocol (AES, AES-192, AES-256, DES), PrivPassphrase and Context. The file
// holds secrets, so it is refused unless only its owner can read it. Read at the
// start of each collection; nothing of it is kept afterwards.
constexpr std::string_view kSnmpV3ProfileFileName = "QIVOR-snmpv3.ini";

class SnmpV3Profiles {
  public:
    // No file: every profile is missing.
    SnmpV3Profiles();

    // Reads the file at path. A file that is missing, cannot be read or can be
    // read by the group or by others makes every look-up fail with FileError().
    static SnmpV3Profiles Load(const std::string& path);

    // The profile file beside a settings file ("/x/QIVOR.ini" gives
    // "/x/QIVOR-snmpv3.ini"; a bare name gives a bare name).
    static std::string PathBeside(std::string_view settingsPath);

    // Fills security from the profile name. False with the reason (one line of
    // English naming the profile or the file, never a passphrase) when the file was
    // refused, the profile is missing or one of its values cannot be used.
    bool Find(std::string_view name, SnmpUserSecurity& security, std::string& reason) const;

    // Empty when the file was read; else why it was not (it names the file).
    const std::string& FileError() const { return m_fileError; }

  private:
    std::string m_fileError;
    ProfileReader m_reader;
};

// The protocol and level names of the profile file (case-insensitive); false for
// any other name.
bool ParseSecurityLevel(std::string_view text, SnmpSecurityLevel& level);
bool ParseAuthProtocol(std::string_view text, SnmpAuthProtocol& protocol);
bool ParsePrivProtocol(std::string_view text, SnmpPrivProtocol& protocol);

} // namespace qivor
