#pragma once

#include <string>

#include "qivor/model/printer_table.h"

namespace qivor {

// One record's line as WriteListFile writes it, with its CR LF.
std::string ListFileLine(const PrinterRecord& record);

} // namespace qivor
