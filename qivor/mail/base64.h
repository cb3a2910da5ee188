#pragma once

#include <cstddef>
#include <string>

namespace qivor {

// Standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(const unsigned char* bytes, std::size_t count);
std::string Base64Encode(const std::string& bytes);

} // namespace qivor
