/*
 * Writes, loads and reads back the fixture's settings file.
 */
#include "tests/qivor/support/settings_file.h"

#include "qivor/settings/profile.h"

namespace qivor::testing {

void SettingsFileTest::Start(const std::string& content) {
    WriteFile(path, content);
    // EXPECT rather than ASSERT: a failed load is reported, but the working values are still
    // derived.
    EXPECT_EQ(LoadSettingsFrom(*settings, path), 0) << path;
    DeriveWorkingValues(*settings);
}

std::string SettingsFileTest::Key(const char* section, const char* key) const {
    char value[300];
    ReadProfileString(path.c_str(), section, key, "<none>", value, sizeof value);
    return value;
}

} // namespace qivor::testing
