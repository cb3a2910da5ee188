#pragma once

#include <cstdint>

#include "qivor/acquisition/range_scan.h"
#include "qivor/acquisition/run_state.h"
#include "qivor/model/printer_table.h"
#include "qivor/schedule/schedule.h"
#include "qivor/settings/settings.h"

namespace qivor {

// The list view's sort state: both 0 at start and never reset, not by New or Open.
struct SortState {
    int32_t SortColumn = 0; // index of the column last clicked
    int32_t SortToggle = 0; // direction flag: the sort uses it, then flips it
};

// Everything the program keeps for the whole run: the printer list, the settings
// and their working values, the acquisition run, the schedule, the last range and
// the sort. main owns one instance (on the heap: the table alone is 12 MB) and
// hands it to the command line or the window; each test makes its own.
struct ProgramState {
    PrinterList list{};
    Settings settings{};
    AcquisitionRunState run;
    ScheduleState schedule;
    RangeScanState range;
    SortState sort;
};

} // namespace qivor
