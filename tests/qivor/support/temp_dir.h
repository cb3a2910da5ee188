#pragma once

#include <string>

namespace qivor::testing {

// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Whole-file helpers for fixtures; they fail the running test on error.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

} // namespace qivor::testing
