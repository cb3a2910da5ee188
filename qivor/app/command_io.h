#pragma once

#include <cstdio>
#include <string_view>

#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"

namespace qivor {

// What the commands of the command line share: the settings they work with and
// the way their result reaches the standard output.

// Loads settingsPath, or QIVOR.ini in the current folder when it is null, and
// derives the working values. A missing file gives the defaults; a file that is
// there but cannot be read is shown and gives false, since defaults in place of
// the user's settings would query the wrong port or read the wrong history.
bool LoadCommandSettings(UserInterface& ui, const char* settingsPath, Settings& settings);

// How a command's result is encoded.
enum class OutputText {
    Cp932, // a CSV: a terminal gets it in its own character set, anything else the bytes
    Utf8,  // JSON and metrics: UTF-8 everywhere, as their formats ask
};

// Writes a command's result to the standard output (stream; terminal says whether
// it is one) and flushes it. False, the system's reason shown for "-", when it
// does not go through.
bool WriteStandardOutput(UserInterface& ui, std::FILE* stream, bool terminal,
                         std::string_view bytes, OutputText text);

} // namespace qivor
