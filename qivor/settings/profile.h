#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qivor {

// A small INI ("profile string") layer: section lines "[name]", key lines
// "key=value", section and key names compared without regard to ASCII case,
// lines ended by CR LF or LF. Values are bytes (CP932 in QIVOR's file) and are
// never converted. Files written by this layer use CR LF.

// Reads the value of key in section into out (capacity bytes, NUL included), cut
// to capacity - 1 bytes. A missing file, section or key gives def (also cut).
// Spaces and tabs around the value are dropped, and one pair of matching quotes
// around it. Gives the number of bytes stored, NUL not counted.
std::size_t ReadProfileString(const char* path, std::string_view section, std::string_view key,
                              std::string_view def, char* out, std::size_t capacity);

// Reads the value as a decimal integer with an optional sign; leading spaces and
// anything after the digits are ignored, a value without digits gives 0, a value
// beyond the 32-bit range is held at its limit. A missing key, or one whose
// value is empty, gives def.
int32_t ReadProfileInt(const char* path, std::string_view section, std::string_view key,
                       int32_t def);

// Reads a file once and answers any number of look-ups from it with the rules
// of ReadProfileString and ReadProfileInt. A file that cannot be read answers
// every look-up with the default; error() then tells why.
class ProfileReader {
  public:
    explicit ProfileReader(const char* path);
    // Answers look-ups from the contents of a file the caller has read itself.
    static ProfileReader FromContents(std::string contents);

    // 0 when the file was read, else the error number of the failure (ENOENT for
    // a file that does not exist).
    int error() const { return m_error; }

    std::size_t ReadString(std::string_view section, std::string_view key, std::string_view def,
                           char* out, std::size_t capacity) const;
    int32_t ReadInt(std::string_view section, std::string_view key, int32_t def) const;
    // Whether a "[section]" line is there (compared without regard to ASCII case).
    bool HasSection(std::string_view section) const;

  private:
    bool Find(std::string_view section, std::string_view key, std::string_view& value) const;

    std::string m_file;
    bool m_loaded = false;
    int m_error = 0;
};

// Sets key in section to value, replacing the key's line or adding the key (and
// the section) when missing, and keeps every other line of the file. The file is
// replaced as a whole through a temporary file in the same folder, so a failed
// write leaves the old file intact. Gives false and leaves errno set on failure.
// A value holding CR or LF is written as it is: only its first line reads back.
bool WriteProfileString(const char* path, std::string_view section, std::string_view key,
                        std::string_view value);

} // namespace qivor
