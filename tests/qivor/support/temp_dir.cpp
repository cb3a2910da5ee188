/*
 * Creates a uniquely named test folder with mkdtemp and deletes it recursively on destruction. It
 * also reads and writes whole files in binary mode, recording a non-fatal gtest failure on error
 * instead of throwing.
 */
#include "tests/qivor/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qivor::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qivor-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. On failure the test is marked failed but goes on, and
    // m_path still holds the pattern.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // After this failure the test continues with an empty result.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

} // namespace qivor::testing
