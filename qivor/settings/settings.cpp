/*
 * Loads QIVOR.ini into Settings' fixed-size text and number fields, derives working values from
 * those texts, parses the model filter, time, parallel and request-rate texts, and writes groups
 * of keys back with a single error message. LoadSettings or LoadSettingsFrom must run first; it
 * sets IniPath, which every later write uses. DeriveWorkingValues then turns the texts into the
 * values the program works with. A missing file is not an error: each key then takes its fallback.
 */
#include "qivor/settings/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>

#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/profile.h"

namespace qivor {

namespace keys = setting_keys;

namespace {

constexpr std::string_view kWriteErrorText = "QIVOR.ini書込みエラー\nError Code = ";

// N comes from the array, so the text is cut to N - 1 bytes and always ends in a NUL.
template <std::size_t N>
void ReadText(const ProfileReader& file, const SettingKey& key, char (&out)[N]) {
    file.ReadString(key.section, key.name, key.fallback, out, N);
}

// The fallback text is parsed with from_chars; a fallback it cannot read leaves 0.
int32_t ReadNumber(const ProfileReader& file, const SettingKey& key) {
    int32_t fallback = 0;
    std::from_chars(key.fallback.data(), key.fallback.data() + key.fallback.size(), fallback);
    return file.ReadInt(key.section, key.name, fallback);
}

} // namespace

int LoadSettingsFrom(Settings& s, std::string_view path) {
    // A path too long for IniPath empties it. The reader then finds no file, so every key takes
    // its fallback, and ENAMETOOLONG is returned at the end.
    const bool fits = CopyText(s.IniPath, path);
    if (!fits)
        s.IniPath[0] = '\0';
    // One read of the file serves every key.
    ProfileReader p(s.IniPath);

    ReadText(p, keys::Filter, s.Filter);
    ReadText(p, keys::Filter_Enable, s.Filter_Enable);
    ReadText(p, keys::DefalutCSV, s.DefalutCSV);
    ReadText(p, keys::Auto_Save, s.Auto_Save);
    ReadText(p, keys::DefalutSavePath, s.DefalutSavePath);
    s.TimeOut = ReadNumber(p, keys::TimeOut);
    s.Retry = ReadNumber(p, keys::Retry);
    ReadText(p, keys::Debug, s.Debug);

    ReadText(p, keys::AutoStart, s.AutoStart);
    ReadText(p, keys::Cycle, s.Cycle);
    ReadText(p, keys::Triger, s.Triger);
    ReadText(p, keys::Time, s.Time);

    ReadText(p, keys::Report, s.Report);
    ReadText(p, keys::MailServer, s.MailServer);
    s.Port = ReadNumber(p, keys::Port);
    ReadText(p, keys::FromAdd, s.FromAdd);
    ReadText(p, keys::ToAdd, s.ToAdd);
    ReadText(p, keys::Subject, s.Subject);
    ReadText(p, keys::AllowPlainAuth, s.AllowPlainAuth);
    ReadText(p, keys::AttachUsage, s.AttachUsage);

    ReadText(p, keys::Alert, s.Alert);
    ReadText(p, keys::AlertToAdd, s.AlertToAdd);
    // Fewer than one missed collection cannot make a printer offline.
    s.OfflineAfter = std::max<int32_t>(ReadNumber(p, keys::OfflineAfter), 1);

    ReadText(p, keys::History, s.History);
    ReadText(p, keys::Supplies, s.Supplies);
    s.SupplyWarnPercent = ReadNumber(p, keys::SupplyWarnPercent);
    ReadText(p, keys::SnmpVersion, s.SnmpVersion);
    ReadText(p, keys::Parallel, s.Parallel);
    ReadText(p, keys::RequestRate, s.RequestRate);
    ReadText(p, keys::MetricsFile, s.MetricsFile);

    // A port no UDP request can use falls back to the standard one.
    s.SnmpPort = ReadNumber(p, keys::SnmpPort);
    if (s.SnmpPort < 1 || s.SnmpPort > 65535)
        s.SnmpPort = kDefaultSnmpPort;

    if (!fits)
        return ENAMETOOLONG;
    // ENOENT only means no settings file, so the fallbacks loaded count as success.
    return p.error() == ENOENT ? 0 : p.error();
}

int LoadSettings(Settings& settings) {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof(folder)) == nullptr) {
        // A folder that cannot be named (too deep, or removed): the defaults, unless
        // a settings file is there that could not be read by its whole name.
        int error = errno;
        // An empty path gives every field its fallback.
        LoadSettingsFrom(settings, "");
        struct stat info {};
        // The bare name is looked up relative to the current folder. If the file exists, getcwd's
        // error is returned, because its contents were not read.
        return stat(std::string(kSettingsFileName).c_str(), &info) == 0 ? error : 0;
    }
    std::string path = folder;
    // A folder of "/" already ends in a slash, so the path becomes "/QIVOR.ini".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += kSettingsFileName;
    return LoadSettingsFrom(settings, path);
}

void ParseModelFilter(std::string_view filter,
                      char (&names)[kModelFilterSlots][kModelNameCapacity]) {
    // All slots are cleared, and the loop stops one slot short, so the list always ends in an
    // empty slot; BuildFilterText relies on that slot to stop.
    std::memset(names, 0, sizeof(names));
    // Whether the last name inside the usable length is cut off by it.
    bool cut = filter.size() > kFilterUsableLength && filter[kFilterUsableLength] != ';';
    filter = filter.substr(0, kFilterUsableLength);
    int count = 0;
    std::size_t pos = 0;
    while (pos < filter.size() && count < kModelFilterSlots - 1) {
        std::size_t semicolon = filter.find(';', pos);
        bool complete = semicolon != std::string_view::npos || !cut;
        std::size_t end = semicolon == std::string_view::npos ? filter.size() : semicolon;
        std::string_view name = filter.substr(pos, end - pos);
        // A NUL inside the text ends the name there, as it would in the field.
        name = name.substr(0, name.find('\0'));
        // An empty name (from ";;") or one too long for a slot is skipped without using a slot.
        if (complete && !name.empty() && name.size() < kModelNameCapacity) {
            CopyText(names[count++], name);
        }
        // With no further ";", end is the text's size, so pos passes it and the loop ends.
        pos = end + 1;
    }
}

bool ParseTimeSetting(std::string_view text, int& hour, int& minute) {
    hour = minute = 0;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const int h = ParseTwoDigits(text.substr(0, colon));
    const int m = ParseTwoDigits(text.substr(colon + 1));
    // A part that ParseTwoDigits gives as negative, an hour over 23 or a minute over 59 leaves 0:0
    // and returns false.
    if (h < 0 || m < 0 || h > 23 || m > 59)
        return false;
    hour = h;
    minute = m;
    return true;
}

std::string SaveFolder(const Settings& settings) {
    std::string folder(FieldText(settings.DefalutSavePath));
    // With no save folder set, the settings file's folder is used: "/QIVOR.ini" gives "/", and a
    // path with no slash gives ".".
    if (folder.empty()) {
        std::string_view ini = FieldText(settings.IniPath);
        const std::size_t slash = ini.rfind('/');
        if (slash != std::string_view::npos)
            folder = ini.substr(0, slash == 0 ? 1 : slash);
        else
            folder = ".";
    }
    // Trailing slashes are dropped except for a lone "/", so "/data/out//" becomes "/data/out".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

namespace {

// A decimal number of at most seven digits, spaces around it allowed.
std::optional<int32_t> ParseSmallNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Seven digits at most keeps the value under 10,000,000, well inside int32_t; only spaces are
    // trimmed, and a tab is refused as a non-digit.
    if (text.empty() || text.size() > 7)
        return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<int32_t> ParseParallel(std::string_view text) {
    std::optional<int32_t> value = ParseSmallNumber(text);
    // The default parallel count is also the smallest value accepted.
    if (!value || *value < kDefaultParallel || *value > kMostParallel)
        return std::nullopt;
    return value;
}

std::optional<int32_t> ParseRequestRate(std::string_view text) {
    std::optional<int32_t> value = ParseSmallNumber(text);
    if (!value || *value < 1 || *value > kMostRequestRate)
        return std::nullopt;
    return value;
}

// Returns an empty string when both values are usable; otherwise only the first problem found is
// returned. parallelGiven skips the Parallel check.
std::string WideSettingsProblem(const Settings& settings, bool parallelGiven) {
    // The values are shown as the user wrote them (CP932 in the file).
    if (!parallelGiven && !ParseParallel(FieldText(settings.Parallel)))
        return "QIVOR.ini の [AppParam] Parallel=" + Cp932ToUtf8(FieldText(settings.Parallel)) +
               " は使えません。10 (10 台ずつの取得) か 11 から 1024 (同時に問い合わせる台数) "
               "を指定してください。";
    if (!ParseRequestRate(FieldText(settings.RequestRate)))
        return "QIVOR.ini の [AppParam] RequestRate=" +
               Cp932ToUtf8(FieldText(settings.RequestRate)) +
               " は使えません。1 から 100000 (1 秒に送る要求の数) を指定してください。";
    return {};
}

// Filter_Enable counts as on unless "OFF", History and Supplies unless "NO"; the other switches
// are on only for "YES" or "ON". Debug alone is compared with case. An unusable Parallel or
// RequestRate falls back to its default.
void DeriveWorkingValues(Settings& s) {
    s.TimeoutSeconds = std::chrono::seconds(s.TimeOut);
    s.RetryCount = s.Retry;
    s.AutoSaveEnabled = EqualsIgnoringCase(FieldText(s.Auto_Save), "ON");
    s.FilterEnabled = !EqualsIgnoringCase(FieldText(s.Filter_Enable), "OFF");
    ParseModelFilter(FieldText(s.Filter), s.ModelFilter);
    s.DebugStatus = std::strcmp(s.Debug, "YES") == 0;
    s.ReportEnabled = EqualsIgnoringCase(FieldText(s.Report), "YES");
    s.PlainAuthAllowed = EqualsIgnoringCase(FieldText(s.AllowPlainAuth), "YES");
    s.HistoryEnabled = !EqualsIgnoringCase(FieldText(s.History), "NO");
    s.SuppliesEnabled = !EqualsIgnoringCase(FieldText(s.Supplies), "NO");
    s.UsageAttached = EqualsIgnoringCase(FieldText(s.AttachUsage), "YES");
    s.AlertEnabled = EqualsIgnoringCase(FieldText(s.Alert), "YES");
    s.ParallelCount = ParseParallel(FieldText(s.Parallel)).value_or(kDefaultParallel);
    s.RequestsPerSecond = ParseRequestRate(FieldText(s.RequestRate)).value_or(kDefaultRequestRate);

    CopyText(s.MailServerName, FieldText(s.MailServer));
    s.MailPort = s.Port;
    CopyText(s.MailFrom, FieldText(s.FromAdd));
    CopyText(s.MailTo, FieldText(s.ToAdd));
    CopyText(s.MailSubject, FieldText(s.Subject));
    // The report body is always this fixed text, whatever the file holds.
    CopyText(s.ReportBody, "Report File.");
}

bool WriteSettingsGroup(UserInterface& ui, const Settings& settings,
                        std::initializer_list<SettingWrite> writes) {
    int lastError = 0;
    // Every write is tried even after one fails; only the last failure's errno is shown, once, and
    // true means every key was written.
    for (const SettingWrite& w : writes) {
        if (!WriteProfileString(settings.IniPath, w.section, w.key, w.value))
            lastError = errno;
    }
    if (lastError == 0)
        return true;
    ShowSystemError(ui, kWriteErrorText, lastError, FieldText(settings.IniPath));
    return false;
}

} // namespace qivor
