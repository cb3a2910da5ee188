/*
 * Loads the command line's settings and writes a command's result to the standard output, showing
 * each failure through the user interface with the system's error number. The two functions share
 * no state.
 */
#include "qivor/app/command_io.h"

#include <cerrno>
#include <string>

#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/text_encoding.h"

namespace qivor {

bool LoadCommandSettings(UserInterface& ui, const char* settingsPath, Settings& settings) {
    // A null path means the default settings file; any nonzero error stops here, before the
    // working values are derived, and names the path the settings hold.
    const int error =
        settingsPath != nullptr ? LoadSettingsFrom(settings, settingsPath) : LoadSettings(settings);
    if (error != 0) {
        ShowSystemError(ui, kSettingsReadErrorText, error, FieldText(settings.IniPath));
        return false;
    }
    DeriveWorkingValues(settings);
    return true;
}

bool WriteStandardOutput(UserInterface& ui, std::FILE* stream, bool terminal,
                         std::string_view bytes, OutputText text) {
    // Only CSV bytes bound for a terminal are re-encoded; UTF-8 output and CSV to a file or pipe
    // pass through byte for byte.
    const std::string shown = text == OutputText::Cp932 && terminal
                                  ? Utf8ToConsole(Cp932ToUtf8(bytes))
                                  : std::string(bytes);
    bool written = std::fwrite(shown.data(), 1, shown.size(), stream) == shown.size();
    // fflush is evaluated before the && so the stream is flushed even after a short fwrite, and a
    // failed flush alone also counts as a failure.
    written = std::fflush(stream) == 0 && written;
    if (!written) {
        ShowSystemError(ui, kListWriteErrorText, errno, "-");
    }
    return written;
}

} // namespace qivor
