#pragma once

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qivor {

class UserInterface;

constexpr std::string_view kSettingsFileName = "QIVOR.ini";
constexpr int kModelFilterSlots = 64;  // 63 names and the empty end entry
constexpr int kModelNameCapacity = 64; // 63 bytes and the NUL
constexpr std::size_t kFilterUsableLength = 255;
constexpr int32_t kDefaultSnmpPort = 161;

// A key of "QIVOR.ini" and the text it reads as when the file lacks it (numbers
// too). Each key is named once, in the table below, which the reader and every
// writer use.
struct SettingKey {
    std::string_view section;
    std::string_view name;
    std::string_view fallback;
};

namespace setting_keys {
inline constexpr std::string_view kAppParam = "AppParam";
inline constexpr std::string_view kAutoStartParam = "AutoStartParam";
inline constexpr std::string_view kReportParam = "ReportParam";
inline constexpr std::string_view kAlertParam = "AlertParam";

inline constexpr SettingKey Filter{kAppParam, "Filter", ""};
inline constexpr SettingKey Filter_Enable{kAppParam, "Filter_Enable", "ON"};
inline constexpr SettingKey DefalutCSV{kAppParam, "DefalutCSV", ""};
inline constexpr SettingKey Auto_Save{kAppParam, "Auto_Save", "OFF"};
inline constexpr SettingKey DefalutSavePath{kAppParam, "DefalutSavePath", ""};
inline constexpr SettingKey TimeOut{kAppParam, "TimeOut", "2"};
inline constexpr SettingKey Retry{kAppParam, "Retry", "0"};
inline constexpr SettingKey Debug{kAppParam, "Debug", "NO"};
inline constexpr SettingKey SnmpPort{kAppParam, "SnmpPort", "161"};
inline constexpr SettingKey History{kAppParam, "History", "YES"};
inline constexpr SettingKey Supplies{kAppParam, "Supplies", "YES"};
inline constexpr SettingKey SupplyWarnPercent{kAppParam, "SupplyWarnPercent", "10"};
inline constexpr SettingKey SnmpVersion{kAppParam, "SnmpVersion", "1"};
inline constexpr SettingKey Parallel{kAppParam, "Parallel", "10"};
inline constexpr SettingKey RequestRate{kAppParam, "RequestRate", "1000"};
inline constexpr SettingKey MetricsFile{kAppParam, "MetricsFile", ""};

inline constexpr SettingKey AutoStart{kAutoStartParam, "AutoStart", "NO"};
inline constexpr SettingKey Cycle{kAutoStartParam, "Cycle", ""};
inline constexpr SettingKey Triger{kAutoStartParam, "Triger", ""};
inline constexpr SettingKey Time{kAutoStartParam, "Time", "0:0"};

inline constexpr SettingKey Report{kReportParam, "Report", "NO"};
inline constexpr SettingKey MailServer{kReportParam, "MailServer", ""};
inline constexpr SettingKey Port{kReportParam, "Port", "25"};
inline constexpr SettingKey FromAdd{kReportParam, "FromAdd", ""};
inline constexpr SettingKey ToAdd{kReportParam, "ToAdd", ""};
inline constexpr SettingKey Subject{kReportParam, "Subject", "[QIVOR]Report"};
inline constexpr SettingKey AllowPlainAuth{kReportParam, "AllowPlainAuth", "NO"};
inline constexpr SettingKey AttachUsage{kReportParam, "AttachUsage", "NO"};

inline constexpr SettingKey Alert{kAlertParam, "Alert", "NO"};
inline constexpr SettingKey AlertToAdd{kAlertParam, "ToAdd", ""};
inline constexpr SettingKey OfflineAfter{kAlertParam, "OfflineAfter", "2"};
} // namespace setting_keys

// The settings texts (named after their keys in "QIVOR.ini", each array sized
// to its capacity) and the working values derived from them. The program owns
// one instance for the whole run; the file is read once and never re-read.
struct Settings {
    char IniPath[PATH_MAX]; // current folder + "/QIVOR.ini", fixed when loading

    // [AppParam]
    char Filter[2048];
    char Filter_Enable[8];
    char DefalutCSV[260];
    char Auto_Save[8];
    char DefalutSavePath[260];
    int32_t TimeOut;
    int32_t Retry;
    char Debug[16];
    int32_t
        SnmpPort; // UDP port of every SNMP request (1..65535, else 161); never written by a dialog
    char History[8];           // "NO" stops appending collections to the history
    char Supplies[8];          // "NO" leaves the supplies and alert tables out of the query
    int32_t SupplyWarnPercent; // supplies at or below this level are marked by --status
    // "1" (the default) or "2c": the SNMP version of a plain community name. A
    // community field "v2c:NAME" or "v3:PROFILE" chooses its own version.
    char SnmpVersion[8];
    // The wide collection; never written by a dialog.
    char Parallel[16];     // printers in work at once: 10 (batches of ten) or 11..1024
    char RequestRate[16];  // requests per second at most in the wide collection
    char MetricsFile[260]; // written after every collection for Prometheus; empty: none

    // [AutoStartParam]: the schedule derives its own working values from these
    char AutoStart[16];
    char Cycle[16];
    char Triger[64];
    char Time[16];

    // [ReportParam]
    char Report[16];
    char MailServer[257];
    int32_t Port;
    char FromAdd[257];
    char ToAdd[257];
    char Subject[257];
    char AllowPlainAuth[8]; // "YES" lets AUTH LOGIN go out without TLS; never written by a dialog
    char AttachUsage[8];    // "YES" attaches the pages per printer since the last report

    // [AlertParam]: the mail sent when a printer's attention state changes
    char Alert[8];        // "YES" turns the alert mail on
    char AlertToAdd[257]; // recipients; empty: the report's ToAdd
    int32_t OfflineAfter; // collections in a row without an answer before a printer is offline

    // Working values
    std::chrono::seconds TimeoutSeconds; // TimeOut as read, also 0 or above 10
    int32_t RetryCount;
    bool AutoSaveEnabled;
    bool FilterEnabled;
    char ModelFilter[kModelFilterSlots][kModelNameCapacity]; // ends at the first empty entry
    bool DebugStatus;
    bool ReportEnabled;
    bool PlainAuthAllowed;     // AllowPlainAuth is "YES" in any case
    bool HistoryEnabled;       // History is anything but "NO" in any case
    bool SuppliesEnabled;      // Supplies is not "NO" (any case)
    bool UsageAttached;        // AttachUsage is "YES" in any case
    bool AlertEnabled;         // Alert is "YES" in any case
    int32_t ParallelCount;     // Parallel when it is a usable number, else 10
    int32_t RequestsPerSecond; // RequestRate when it is a usable number, else 1000

    // Mail working values
    char MailServerName[257];
    int32_t MailPort;
    char MailFrom[257];
    char MailTo[257];
    char MailSubject[257];
    char ReportBody[1025]; // "Report File." at every start; never stored
};

// Shown, followed by the error number, when the settings file exists but cannot
// be read. The command line stops there; the window shows it at start-up and goes
// on with the defaults.
constexpr std::string_view kSettingsReadErrorText = "QIVOR.ini読込みエラー\nError Code = ";

// Fixes IniPath as "QIVOR.ini" in the current folder and reads every key into its
// holder, defaults for what is missing. Gives 0, or the error number when the
// file exists but cannot be read (every default then applies). A missing file is
// no error. When the current folder cannot be named, IniPath stays empty and the
// defaults apply; that is an error only when a "QIVOR.ini" is there all the same.
int LoadSettings(Settings& settings);

// The same for a given file; IniPath becomes path (empty, and ENAMETOOLONG
// given, when it does not fit).
int LoadSettingsFrom(Settings& settings, std::string_view path);

// Where automatic files and the history go: DefalutSavePath; when that is empty,
// the folder of the settings file (the current folder when it has none). Without
// a "/" at the end, except for the root itself.
std::string SaveFolder(const Settings& settings);

// Derives TimeoutSeconds, RetryCount, AutoSaveEnabled, FilterEnabled, ModelFilter,
// DebugStatus, ReportEnabled, PlainAuthAllowed, HistoryEnabled, SuppliesEnabled,
// UsageAttached, AlertEnabled and the mail working values from the
// texts, and starts ReportBody as "Report File.".
void DeriveWorkingValues(Settings& settings);

constexpr int32_t kDefaultParallel = 10;
constexpr int32_t kMostParallel = 1024;
constexpr int32_t kDefaultRequestRate = 1000;
constexpr int32_t kMostRequestRate = 100000;

// Parallel as a number: 10 (the batches of ten) or 11 to 1024 (the wide
// collection), nothing else. The command line's --parallel takes the same.
std::optional<int32_t> ParseParallel(std::string_view text);
// RequestRate as a number of requests per second, 1 to 100000.
std::optional<int32_t> ParseRequestRate(std::string_view text);
// The message for a Parallel or RequestRate in the settings that is no usable
// number, naming the key, its value and what it takes; empty when both are usable.
// With parallelGiven (the command line's --parallel) Parallel is not looked at.
std::string WideSettingsProblem(const Settings& settings, bool parallelGiven = false);

// Splits a filter text at ";" into the model-name table, skipping empty pieces.
// Only the first 255 characters are looked at; a name that runs past them or is
// longer than 63 bytes is left out whole (a cut name would accept other models);
// names after the 63rd are left out.
void ParseModelFilter(std::string_view filter,
                      char (&names)[kModelFilterSlots][kModelNameCapacity]);

// Reads a "Time" text "h:m" with one or two digits on each side, hour 0 to 23 and
// minute 0 to 59. Anything else (empty, no ":", longer parts, other characters,
// out of range) is rejected: false, and hour and minute are set to 0.
bool ParseTimeSetting(std::string_view text, int& hour, int& minute);

// One key to write back.
struct SettingWrite {
    SettingWrite(const SettingKey& key, std::string_view text)
        : section(key.section), key(key.name), value(text) {}
    SettingWrite(std::string_view sectionName, std::string_view keyName, std::string_view text)
        : section(sectionName), key(keyName), value(text) {}

    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// Writes the keys in order to the settings file; a failed write does not stop the
// others. When any failed, shows the settings write error with the error number
// of the last failure (error icon) and gives false.
bool WriteSettingsGroup(UserInterface& ui, const Settings& settings,
                        std::initializer_list<SettingWrite> writes);

} // namespace qivor
