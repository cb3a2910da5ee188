#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qivor/settings/settings.h"

namespace qivor {

// The items of the environment settings dialog's three lists. Item i of the
// timeout list means i + 1 seconds, of the retry list i retries; the automatic
// save list is off (0) or on (1).
inline constexpr std::array<std::string_view, 10> kTimeoutItems = {" 1", " 2", " 3", " 4", " 5",
                                                                   " 6", " 7", " 8", " 9", "10"};
inline constexpr std::array<std::string_view, 6> kRetryItems = {" 0", " 1", " 2", " 3", " 4", " 5"};
inline constexpr std::array<std::string_view, 2> kAutoSaveItems = {"しない", "する"};
// The SNMP version of plain community names, as the setting SnmpVersion holds it.
inline constexpr std::array<std::string_view, 2> kSnmpVersionItems = {"1", "2c"};
// Longest text of either path field, in bytes of the settings file.
inline constexpr std::size_t kPathFieldLimit = 259;

// What the dialog shows and what OK takes back. A list index of -1 is a list
// without a selection. Paths are the settings file's bytes.
struct EnvironmentDialogValues {
    int timeoutIndex = -1;
    int retryIndex = -1;
    int autoSaveIndex = 0;
    int snmpVersionIndex = 0; // item of kSnmpVersionItems
    std::string startupFile;  // DefalutCSV
    std::string saveFolder;   // DefalutSavePath
    // The model filter as it is written back: every name followed by ";".
    std::string filterText;
    bool history = true;           // History: the collections kept in the history
    bool supplies = false;         // Supplies: the supplies and page counters asked too
    std::string supplyWarnPercent; // SupplyWarnPercent as typed
    bool alert = false;            // AlertParam/Alert: the alert mail
    std::string alertTo;           // AlertParam/ToAdd, CP932
    std::string offlineAfter;      // AlertParam/OfflineAfter as typed
};

// Refused on OK when the collections before a printer counts as offline are no
// whole number from 1 to 999.
inline constexpr std::string_view kOfflineAfterRefusal =
    "オフラインとみなす回数は 1 から 999 までの数で入力してください。";
inline constexpr std::size_t kOfflineAfterLimit = 3;
// Bytes of the alert recipients field (the setting's capacity less its NUL).
inline constexpr std::size_t kAlertToLimit = 256;

// The collections before a printer counts as offline: decimal digits, 1 to 999.
std::optional<int32_t> ParseOfflineAfter(std::string_view text);

// Refused on OK when the warning level is no whole number from 0 to 100.
inline constexpr std::string_view kSupplyWarnPercentRefusal =
    "消耗品の警告の残量は 0 から 100 までの数で入力してください。";
// Digits of the warning level field at most.
inline constexpr std::size_t kSupplyWarnPercentLimit = 3;

// The warning level of a text: decimal digits only, 0 to 100.
std::optional<int32_t> ParseSupplyWarnPercent(std::string_view text);

// The values the dialog opens with, from the working values and the settings
// texts in memory (so nothing typed and cancelled survives). A timeout or retry
// count outside its list opens without a selection.
EnvironmentDialogValues OpenEnvironmentSettings(const Settings& settings);

// The model-name text: each name of the filter followed by ";", no longer than
// the filter's usable length.
std::string BuildFilterText(const char (&names)[kModelFilterSlots][kModelNameCapacity]);

// OK: takes the values into the working values and the settings texts at once
// and writes the eleven AppParam keys (Filter, TimeOut, Retry, DefalutCSV,
// DefalutSavePath, Filter_Enable, Auto_Save, SnmpVersion, History, Supplies,
// SupplyWarnPercent) and the three AlertParam keys (Alert, ToAdd, OfflineAfter).
// A warning level or offline count that its parser refuses is shown and nothing
// is taken or written (false). A timeout list without a selection
// gives 0 seconds, a retry list without one -1 (used as no retries). When a
// write failed the settings write error is shown once and false is given; the
// new values stay in force either way and the dialog closes.
bool ApplyEnvironmentSettings(Settings& settings, UserInterface& ui,
                              const EnvironmentDialogValues& values);

} // namespace qivor
