#pragma once

#include "qivor/model/printer_table.h"

namespace qivor::testing {

// A table of 1023 printers with every text field at its byte capacity: Japanese
// (Shift-JIS) comments, locations and contacts, long models and descriptions,
// and a spread of statuses. For the screenshots, the window tests and the
// benchmarks. Nothing is sent to the addresses (192.168.x.y).
void FillFullTable(PrinterList& list);

} // namespace qivor::testing
