/*
 * Turns a record's DeviceStatus, PrinterStatus and ErrorState into the printer list's status word.
 * StatusWord picks the word, and StatusText returns it alone or followed by the three numbers.
 */
#include "qivor/model/status_text.h"

#include <cstdio>

namespace qivor {

namespace {

const char* StatusWord(int32_t deviceStatus, int32_t printerStatus, uint8_t errorState) {
    // A device status of 0 means nothing was read, so StatusText gives an empty string.
    if (deviceStatus == 0)
        return nullptr;
    if (printerStatus == 4)
        return "Printing";
    if (printerStatus == 5)
        return "Warmup";
    if (printerStatus > 5)
        return nullptr;
    static const char* const kByErrorState[] = {
        "Online", "Offline", "Offline", "Offline",  "Jammed",
        "Jammed", "Jammed",  "Jammed",  "DoorOpen",
    };
    // Error states 0 to 8 index the table directly: 0 Online, 1 to 3 Offline, 4 to 7 Jammed, 8
    // DoorOpen.
    if (errorState <= 8)
        return kByErrorState[errorState];
    // Above 8 only the no-paper (0x40) and no-toner (0x10) bits count, no paper first.
    if ((errorState & 0x40) != 0)
        return "NoPaper";
    if ((errorState & 0x10) != 0)
        return "NoToner";
    return "Online";
}

} // namespace

std::string StatusText(const PrinterRecord& record, bool debugStatus) {
    const char* word = StatusWord(record.DeviceStatus, record.PrinterStatus, record.ErrorState);
    if (word == nullptr)
        return {};
    if (!debugStatus)
        return word;
    // The longest possible result fits in 64 bytes. For example, "NoPaper" with 2, 3 and 0x40
    // gives "NoPaper(2,3,40)".
    char text[64];
    std::snprintf(text, sizeof text, "%s(%d,%d,%X)", word, record.DeviceStatus,
                  record.PrinterStatus, static_cast<unsigned>(record.ErrorState));
    return text;
}

} // namespace qivor
