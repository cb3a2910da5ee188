// libFuzzer target: the value renderer over any tag and contents octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qivor/snmp/snmp_value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    char text[qivor::kSnmpResultSize];
    std::memset(text, 0x55, sizeof text);
    qivor::RenderSnmpValue(data[0], data + 1, size - 1, text);

    const void* nul = std::memchr(text, '\0', sizeof text);
    if (nul == nullptr)
        std::abort();
    // Every rendering of octets in "<0x..>" groups ends with a whole group.
    const std::size_t length = static_cast<const char*>(nul) - text;
    const std::uint8_t tag = data[0];
    if ((tag == 0x03 || tag == 0x30 || tag == 0x44) && length > 0 && text[length - 1] != '>')
        std::abort();
    if ((tag == 0x03 || tag == 0x30 || tag == 0x44) && length % 6 != 0)
        std::abort();
    return 0;
}
