#pragma once

#include <string>

#include "qivor/model/printer_table.h"

namespace qivor {

// The status column of the printer list, made from DeviceStatus, PrinterStatus
// and ErrorState: "Printing", "Warmup", "Online", "Offline", "Jammed",
// "DoorOpen", "NoToner", "NoPaper", or empty when no status was read or the
// printer status is one without a word. With debugStatus the numbers follow the
// word, as in "NoPaper(2,3,40)"; the text is never cut.
std::string StatusText(const PrinterRecord& record, bool debugStatus);

} // namespace qivor
