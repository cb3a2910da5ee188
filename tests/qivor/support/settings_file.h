#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qivor/settings/settings.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::testing {

// A fixture for the tests of the settings and their dialogs: QIVOR.ini in a
// fresh temporary folder, and the settings the program holds.
class SettingsFileTest : public ::testing::Test {
  protected:
    // Writes QIVOR.ini with content and loads it as the program does at start.
    void Start(const std::string& content);

    // The value of a key in QIVOR.ini as it is now, "<none>" when it is not there.
    std::string Key(const char* section, const char* key) const;

    TempDir dir;
    std::string path = dir.File("QIVOR.ini");
    std::unique_ptr<Settings> settings = std::make_unique<Settings>();
};

} // namespace qivor::testing
