#pragma once

#include <string>

namespace qivor {

// Writes data into a new file in the folder of path, flushes it to disk and
// renames it over path, so that readers see either the old file or the whole new
// one. An existing file's permissions are kept. Gives 0, or the error number of
// the first failure; the target is then untouched and no temporary file is left.
int ReplaceFileContents(const std::string& path, const std::string& data);

// Reads a whole file. Gives 0, or the error number of the failure.
int ReadFileContents(const std::string& path, std::string& data);

} // namespace qivor
