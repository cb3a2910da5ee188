#pragma once

#include <chrono>
#include <cstddef>

#include "qivor/settings/snmpv3_profiles.h"
#include "qivor/snmp/query_run.h"
#include "qivor/snmp/snmp_query.h"
#include "qivor/snmp/snmp_security.h"

namespace qivor {

struct PrinterRecord;
struct Settings;

inline constexpr std::size_t kModelFilterEntrySize = 64;
// The longest time limit of one try a session takes from the settings.
inline constexpr std::chrono::milliseconds kLongestSnmpTimeout{2147483647};
inline constexpr std::size_t kBuiltinModelFilterSize = 8;

// Model-name prefixes that are always served when the model filter is on.
extern const char kBuiltinModelFilter[kBuiltinModelFilterSize][kModelFilterEntrySize];

// Everything a printer query reads besides its record. The run fills one for all
// its workers; it is only read while they run.
struct PrinterQueryContext {
    SnmpClient* Client = nullptr;
    SnmpSessionSettings Session;
    bool FilterEnabled = true;
    // The user's model names: ModelFilterSlots entries of 64 bytes, the first
    // empty entry ends the list. May be null when there are none.
    const char (*ModelFilter)[kModelFilterEntrySize] = nullptr;
    std::size_t ModelFilterSlots = 0;
    QueryRun* Run = nullptr; // none: nothing is counted
    // Walk the supplies table after the other objects (setting Supplies).
    bool SuppliesEnabled = false;
    // The version of a plain community name (setting SnmpVersion) and the v3
    // profiles that "v3:PROFILE" community fields name.
    SnmpProtocolVersion PlainVersion = SnmpProtocolVersion::V1;
    SnmpV3Profiles Profiles;
};

// The context a run hands to its workers: session values, filter switch and the
// user's model names from the working values of the settings, and the v3
// profiles read now from the file beside the settings file.
PrinterQueryContext MakePrinterQueryContext(const Settings& settings, SnmpClient& client,
                                            QueryRun& run);

// Fills one printer record with what the printer reports over SNMP (with
// SuppliesEnabled also up to 32 rows of its supplies table) and counts
// itself done in the run state (exactly once, on every path). The body of one
// worker thread; it writes only this record.
void QueryPrinter(PrinterRecord& record, const PrinterQueryContext& context);

// The same query without counting itself done: what the record gets from the
// answers the context's client gives. The wide collection runs it again on the
// record as it was each time a new answer has arrived.
void FillPrinterRecord(PrinterRecord& record, const PrinterQueryContext& context);

// True when the model text begins with an entry of the built-in list or of the
// user's list (byte-wise, case-sensitive).
bool IsServedModel(const char* model, const PrinterQueryContext& context);

// Copies text into a field of fieldSize bytes, cutting at a Shift-JIS character
// boundary so that no double-byte character is split.
void CopyShiftJisCut(char* field, std::size_t fieldSize, const char* text);

} // namespace qivor
