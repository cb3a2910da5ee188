// Feeds arbitrary bytes to the Shift-JIS conversion and the header encoding and
// checks what must hold for every input: nothing read past the text (the address
// sanitizer watches), every result back in ASCII mode, every limit kept.

#include "qivor/mail/jis_text.h"
#include "qivor/mail/report_message.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool EndsInAscii(const std::string& jis) {
    const std::size_t escape = jis.rfind('\x1B');
    return escape == std::string::npos || jis.compare(escape, 3, "\x1B(B") == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks a limit; the rest is the text, held in its own exact-size buffer.
    const std::size_t limit = 8 + data[0] * 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // An ESC already in the text passes through as a byte; the mode checks need none.
    const bool plainText = text.find('\x1B') == std::string::npos;
    const std::string jis = qivor::Cp932ToJis(text);
    Check(!plainText || EndsInAscii(jis));

    const std::string full = qivor::EncodeHeaderText(text, 1u << 20);
    const std::string cut = qivor::EncodeHeaderText(text, limit);
    Check(cut.size() <= limit);
    Check(full.compare(0, cut.size(), cut) == 0);
    Check(qivor::EncodeHeaderText(text).size() <= qivor::kHeaderTextCapacity);

    std::size_t total = 0;
    for (const std::string& piece : qivor::Cp932ToJisPieces(text, limit)) {
        Check(piece.size() <= limit);
        Check(!plainText || EndsInAscii(piece));
        total += piece.size();
    }
    Check(total >= (text.empty() ? 0 : 1));

    for (const std::string& line : qivor::BodyLines(text))
        Check(line.size() < 998);
    return 0;
}
