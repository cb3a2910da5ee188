/*
 * Moves the environment settings dialog's values between Settings and the dialog. Opening turns
 * working values and setting texts into list indexes and field texts. On OK, the two typed numbers
 * are checked before anything changes, so a refusal leaves Settings as it was. Then every value
 * goes into both the working values and the texts, and all keys are written through
 * WriteSettingsGroup as one group.
 */
#include "qivor/settings/environment_settings.h"

#include <string>

#include "qivor/model/fixed_text.h"
#include "qivor/model/user_interface.h"

namespace qivor {

namespace {

// Timeout 5 with first 1 and count 10 gives index 4; a timeout of 11 or 0 gives -1, no selection.
int IndexInRange(int value, int first, int count) {
    return value >= first && value < first + count ? value - first : -1;
}

} // namespace

EnvironmentDialogValues OpenEnvironmentSettings(const Settings& s) {
    EnvironmentDialogValues values;
    values.timeoutIndex = IndexInRange(static_cast<int>(s.TimeoutSeconds.count()), 1,
                                       static_cast<int>(kTimeoutItems.size()));
    values.retryIndex = IndexInRange(s.RetryCount, 0, static_cast<int>(kRetryItems.size()));
    // Any text other than "ON" (any case) opens as off.
    values.autoSaveIndex = EqualsIgnoringCase(FieldText(s.Auto_Save), "ON") ? 1 : 0;
    // Any SnmpVersion other than "2c" opens as version 1.
    values.snmpVersionIndex = EqualsIgnoringCase(FieldText(s.SnmpVersion), "2c") ? 1 : 0;
    values.startupFile = FieldText(s.DefalutCSV);
    values.saveFolder = FieldText(s.DefalutSavePath);
    // Built from the parsed name slots rather than the Filter text, so names that parsing dropped
    // do not reappear.
    values.filterText = BuildFilterText(s.ModelFilter);
    values.history = s.HistoryEnabled;
    values.supplies = s.SuppliesEnabled;
    values.supplyWarnPercent = std::to_string(s.SupplyWarnPercent);
    values.alert = s.AlertEnabled;
    values.alertTo = FieldText(s.AlertToAdd);
    values.offlineAfter = std::to_string(s.OfflineAfter);
    return values;
}

std::optional<int32_t> ParseOfflineAfter(std::string_view text) {
    // The length check keeps the text to three digits, so the sum cannot overflow; "007" gives 7,
    // while "0", a sign or a space is refused.
    if (text.empty() || text.size() > kOfflineAfterLimit)
        return std::nullopt;
    int32_t count = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + (c - '0');
    }
    if (count < 1)
        return std::nullopt;
    return count;
}

std::optional<int32_t> ParseSupplyWarnPercent(std::string_view text) {
    if (text.empty() || text.size() > kSupplyWarnPercentLimit)
        return std::nullopt;
    int32_t percent = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        percent = percent * 10 + (c - '0');
    }
    // "100" passes and "101" is refused; "0" is allowed here, unlike the offline count.
    if (percent > 100)
        return std::nullopt;
    return percent;
}

std::string BuildFilterText(const char (&names)[kModelFilterSlots][kModelNameCapacity]) {
    std::string text;
    for (const auto& name : names) {
        std::string_view piece = FieldText(name);
        // Stops at the first empty slot or at the first name whose text plus ";" would pass the
        // usable length; every name after it is dropped as well.
        if (piece.empty() || text.size() + piece.size() + 1 > kFilterUsableLength)
            break;
        text.append(piece);
        text += ';';
    }
    return text;
}

bool ApplyEnvironmentSettings(Settings& s, UserInterface& ui,
                              const EnvironmentDialogValues& values) {
    const std::optional<int32_t> warnPercent = ParseSupplyWarnPercent(values.supplyWarnPercent);
    // The warning level is checked first, so when both fields are wrong only its message is shown.
    if (!warnPercent) {
        ShowAppMessage(ui, kSupplyWarnPercentRefusal, MessageButtons::OK, MessageIcon::Warning);
        return false;
    }
    const std::optional<int32_t> offlineAfter = ParseOfflineAfter(values.offlineAfter);
    if (!offlineAfter) {
        ShowAppMessage(ui, kOfflineAfterRefusal, MessageButtons::OK, MessageIcon::Warning);
        return false;
    }
    // Each value is stored twice, once as the working value and once as the number written back,
    // so both agree from here on.
    s.TimeoutSeconds = std::chrono::seconds(values.timeoutIndex + 1);
    s.RetryCount = values.retryIndex;
    s.TimeOut = values.timeoutIndex + 1;
    s.Retry = values.retryIndex;
    CopyText(s.DefalutSavePath, values.saveFolder);
    CopyText(s.DefalutCSV, values.startupFile);
    CopyText(s.Auto_Save, values.autoSaveIndex != 0 ? "ON" : "OFF");
    CopyText(s.Filter, values.filterText);
    const bool v2c = values.snmpVersionIndex == 1;
    // Only index 1 picks "2c"; every other index stores "1".
    CopyText(s.SnmpVersion, kSnmpVersionItems[v2c ? 1 : 0]);
    CopyText(s.History, values.history ? "YES" : "NO");
    CopyText(s.Supplies, values.supplies ? "YES" : "NO");
    s.HistoryEnabled = values.history;
    s.SuppliesEnabled = values.supplies;
    s.SupplyWarnPercent = *warnPercent;
    CopyText(s.Alert, values.alert ? "YES" : "NO");
    CopyText(s.AlertToAdd, values.alertTo);
    s.AlertEnabled = values.alert;
    s.OfflineAfter = *offlineAfter;

    const std::string timeout = std::to_string(values.timeoutIndex + 1);
    const std::string retry = std::to_string(values.retryIndex);
    // Filter_Enable is written back from its unchanged text, and TimeOut and Retry from the list
    // indexes. A failed key does not stop the keys after it.
    const bool written =
        WriteSettingsGroup(ui, s,
                           {
                               {setting_keys::Filter, FieldText(s.Filter)},
                               {setting_keys::TimeOut, timeout},
                               {setting_keys::Retry, retry},
                               {setting_keys::DefalutCSV, FieldText(s.DefalutCSV)},
                               {setting_keys::DefalutSavePath, FieldText(s.DefalutSavePath)},
                               {setting_keys::Filter_Enable, FieldText(s.Filter_Enable)},
                               {setting_keys::Auto_Save, FieldText(s.Auto_Save)},
                               {setting_keys::SnmpVersion, FieldText(s.SnmpVersion)},
                               {setting_keys::History, FieldText(s.History)},
                               {setting_keys::Supplies, FieldText(s.Supplies)},
                               {setting_keys::SupplyWarnPercent, std::to_string(*warnPercent)},
                               {setting_keys::Alert, FieldText(s.Alert)},
                               {setting_keys::AlertToAdd, FieldText(s.AlertToAdd)},
                               {setting_keys::OfflineAfter, std::to_string(*offlineAfter)},
                           });
    // Set after the write whatever its result, because the new values stay in force even when the
    // file was not updated.
    s.AutoSaveEnabled = values.autoSaveIndex == 1;
    return written;
}

} // namespace qivor
