// Feeds arbitrary bytes to the INI layer as a settings file: loads every key,
// derives the working values, then writes keys back and reads them again.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "qivor/settings/profile.h"
#include "qivor/settings/settings.h"

namespace {

// A folder for the file, on tmpfs where there is one (every write is flushed to
// disk), removed when the fuzzer ends.
struct Folder {
    Folder() {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/qivor-ini-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            abort();
        path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

bool ReadsBack(const char* path, std::string_view section, std::string_view key,
               const char* value) {
    char out[64];
    qivor::ReadProfileString(path, section, key, "<missing>", out, sizeof(out));
    return std::strcmp(out, value) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    static std::string path = folder.path + "/QIVOR.ini";
    static auto settings = std::make_unique<qivor::Settings>();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::memset(settings.get(), 0xAA, sizeof(qivor::Settings));
    qivor::LoadSettingsFrom(*settings, path);
    qivor::DeriveWorkingValues(*settings);
    int hour = 0, minute = 0;
    qivor::ParseTimeSetting(settings->Time, hour, minute);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        abort();
    for (auto& name : settings->ModelFilter) {
        if (name[sizeof(name) - 1] != '\0')
            abort();
    }

    // A written key reads back, in an existing section and in a new one.
    if (!qivor::WriteProfileString(path.c_str(), "AppParam", "Filter", "A;B"))
        abort();
    if (!qivor::WriteProfileString(path.c_str(), "FuzzSection", "Key", "value"))
        abort();
    if (!ReadsBack(path.c_str(), "AppParam", "Filter", "A;B"))
        abort();
    if (!ReadsBack(path.c_str(), "fuzzsection", "KEY", "value"))
        abort();
    return 0;
}
