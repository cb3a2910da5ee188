/*
 * Loads the SNMPv3 profile file and turns one named section of it into an SnmpUserSecurity. Load
 * opens the file and refuses it when it is not a regular file, when the group or others may read
 * it, or when it passes 1 MiB; otherwise it hands the whole text to a ProfileReader. Each refusal
 * is kept as m_fileError instead. Find reports that error first, then reads the section's keys
 * through ReadKey, fills in defaults for an empty Level, AuthProtocol or PrivProtocol, and matches
 * names case-insensitively through Lookup.
 */
#include "qivor/settings/snmpv3_profiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "qivor/model/fixed_text.h"
#include "qivor/model/unique_fd.h"

namespace qivor {

namespace {

// The longest value of one key; a profile file is a few hundred bytes.
constexpr std::size_t kValueCapacity = 256;
// Anything bigger is no profile file.
constexpr off_t kLongestFile = 1 << 20;

// One accepted spelling in a name table and the enum value it stands for.
template <typename T> struct Name {
    std::string_view Text;
    T Value;
};

// Returns at the first entry whose text equals text ignoring case; value is left untouched when
// none does.
template <typename T, std::size_t N>
bool Lookup(const Name<T> (&names)[N], std::string_view text, T& value) {
    for (const Name<T>& name : names) {
        if (EqualsIgnoringCase(text, name.Text)) {
            value = name.Value;
            return true;
        }
    }
    return false;
}

// Passes "" as the fallback, so a missing key reads as empty; the string is built from the length
// ReadString returns, so the buffer past it is never looked at.
std::string ReadKey(const ProfileReader& reader, std::string_view section, std::string_view key) {
    char value[kValueCapacity];
    const std::size_t length = reader.ReadString(section, key, "", value, sizeof value);
    return std::string(value, length);
}

// Used in the reasons, so an empty value or one with spaces stays visible in the message.
std::string Quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// Reads the whole file through fd; 0 or the error number.
int ReadAll(int fd, std::string& out) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A read cut off by a signal is repeated instead of failing the load.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        out.append(buffer, static_cast<std::size_t>(got));
        // Checked after each append, so a file of 1 MiB plus one byte fails with EFBIG once that
        // byte is read, and an endless source cannot grow the string without bound.
        if (out.size() > static_cast<std::size_t>(kLongestFile))
            return EFBIG;
    }
}

} // namespace

bool ParseSecurityLevel(std::string_view text, SnmpSecurityLevel& level) {
    static const Name<SnmpSecurityLevel> names[] = {
        {"noAuthNoPriv", SnmpSecurityLevel::NoAuthNoPriv},
        {"authNoPriv", SnmpSecurityLevel::AuthNoPriv},
        {"authPriv", SnmpSecurityLevel::AuthPriv},
    };
    return Lookup(names, text, level);
}

bool ParseAuthProtocol(std::string_view text, SnmpAuthProtocol& protocol) {
    static const Name<SnmpAuthProtocol> names[] = {
        {"MD5", SnmpAuthProtocol::Md5},        {"SHA", SnmpAuthProtocol::Sha},
        {"SHA-224", SnmpAuthProtocol::Sha224}, {"SHA-256", SnmpAuthProtocol::Sha256},
        {"SHA-384", SnmpAuthProtocol::Sha384}, {"SHA-512", SnmpAuthProtocol::Sha512},
    };
    return Lookup(names, text, protocol);
}

bool ParsePrivProtocol(std::string_view text, SnmpPrivProtocol& protocol) {
    static const Name<SnmpPrivProtocol> names[] = {
        {"DES", SnmpPrivProtocol::Des},
        {"AES", SnmpPrivProtocol::Aes},
        {"AES-192", SnmpPrivProtocol::Aes192},
        {"AES-256", SnmpPrivProtocol::Aes256},
    };
    return Lookup(names, text, protocol);
}

// Starts with the file error, so a default object refuses every Find with "QIVOR-snmpv3.ini not
// found".
SnmpV3Profiles::SnmpV3Profiles()
    : m_fileError(std::string(kSnmpV3ProfileFileName) + " not found"), m_reader(nullptr) {}

std::string SnmpV3Profiles::PathBeside(std::string_view settingsPath) {
    // Keeps everything up to and including the last slash, so "/QIVOR.ini" gives
    // "/QIVOR-snmpv3.ini".
    const std::size_t slash = settingsPath.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : settingsPath.substr(0, slash + 1);
    return std::string(folder) + std::string(kSnmpV3ProfileFileName);
}

SnmpV3Profiles SnmpV3Profiles::Load(const std::string& path) {
    SnmpV3Profiles profiles;
    // O_NONBLOCK keeps the open from waiting when path names a FIFO or device; the fstat check
    // below then refuses such a file.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) {
        const int error = errno;
        profiles.m_fileError = error == ENOENT ? path + " not found"
                                               : path + " cannot be read: " + std::strerror(error);
        return profiles;
    }
    // The mode of the file actually opened, so that no rename in between matters.
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        profiles.m_fileError = path + " is not a regular file";
        return profiles;
    }
    // Any group or other read bit refuses the file: mode 0640 is refused, 0600 passes.
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        profiles.m_fileError =
            path + " refused: the group or others can read it (chmod 600 " + path + ")";
        return profiles;
    }
    std::string contents;
    const int error = ReadAll(fd.Get(), contents);
    if (error != 0) {
        profiles.m_fileError = path + " cannot be read: " + std::strerror(error);
        return profiles;
    }
    // The error is cleared only here, once the whole text is read, so every earlier return leaves
    // Find failing.
    profiles.m_fileError.clear();
    profiles.m_reader = ProfileReader::FromContents(std::move(contents));
    return profiles;
}

bool SnmpV3Profiles::Find(std::string_view name, SnmpUserSecurity& security,
                          std::string& reason) const {
    // Reset first, so no values from an earlier profile are left in security.
    security = SnmpUserSecurity{};
    // A refused file fails every name, an empty one included, with the file's own reason.
    if (!m_fileError.empty()) {
        reason = m_fileError;
        return false;
    }
    const std::string profile = "SNMPv3 profile " + Quoted(name);
    if (name.empty()) {
        reason = "SNMPv3 profile name missing after v3:";
        return false;
    }
    if (!m_reader.HasSection(name)) {
        reason = profile + " not found in " + std::string(kSnmpV3ProfileFileName);
        return false;
    }
    security.User = ReadKey(m_reader, name, "User");
    security.Context = ReadKey(m_reader, name, "Context");
    if (security.User.empty()) {
        reason = profile + ": User missing";
        return false;
    }
    const std::string level = ReadKey(m_reader, name, "Level");
    // An empty Level means authPriv, so a profile giving only User and both passphrases gets
    // authentication and privacy with SHA and AES.
    if (!ParseSecurityLevel(level.empty() ? "authPriv" : level, security.Level)) {
        reason = profile + ": unknown Level " + Quoted(level);
        return false;
    }
    // noAuthNoPriv needs nothing past User; the protocols and passphrases stay at their reset
    // values.
    if (security.Level == SnmpSecurityLevel::NoAuthNoPriv)
        return true;

    const std::string auth = ReadKey(m_reader, name, "AuthProtocol");
    if (!ParseAuthProtocol(auth.empty() ? "SHA" : auth, security.AuthProtocol)) {
        reason = profile + ": unknown AuthProtocol " + Quoted(auth);
        return false;
    }
    security.AuthPassphrase = ReadKey(m_reader, name, "AuthPassphrase");
    // Each passphrase failure resets security, so no part of a rejected secret is handed back.
    if (security.AuthPassphrase.size() < kMinimumPassphraseLength) {
        reason = profile + ": AuthPassphrase shorter than 8 characters";
        security = SnmpUserSecurity{};
        return false;
    }
    if (security.Level == SnmpSecurityLevel::AuthNoPriv)
        return true;

    const std::string priv = ReadKey(m_reader, name, "PrivProtocol");
    // An empty PrivProtocol means AES.
    if (!ParsePrivProtocol(priv.empty() ? "AES" : priv, security.PrivProtocol)) {
        reason = profile + ": unknown PrivProtocol " + Quoted(priv);
        security = SnmpUserSecurity{};
        return false;
    }
    security.PrivPassphrase = ReadKey(m_reader, name, "PrivPassphrase");
    if (security.PrivPassphrase.size() < kMinimumPassphraseLength) {
        reason = profile + ": PrivPassphrase shorter than 8 characters";
        security = SnmpUserSecurity{};
        return false;
    }
    return true;
}

} // namespace qivor
