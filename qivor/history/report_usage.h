#pragma once

#include <string>

#include "qivor/model/clock.h"

namespace qivor {

class UserInterface;
struct Settings;

// The usage of the period since the previous report, from the collection that
// report was made from (so that its counts are where this period's pages start);
// before the first report, the current month. Written as
// "QIVOR_usage_" + date and time as 14 digits + ".csv" in the history's folder,
// a new file (with a suffix "-2", "-3"... when that name is taken).
// Gives the file's path, or an empty text when it could not be made (the reason
// has been shown).
std::string WriteReportUsage(const Settings& settings, const LocalTime& now, UserInterface& ui);

// Notes in the history that a report went out now, which starts the next
// report's period. Nothing is noted with the history off. A failure is shown.
bool NoteReportSent(const Settings& settings, const LocalTime& now, UserInterface& ui);

} // namespace qivor
