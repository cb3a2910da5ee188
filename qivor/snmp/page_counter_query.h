#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qivor/model/page_counters.h"
#include "qivor/snmp/snmp_client.h"
#include "qivor/snmp/snmp_query.h"
#include "qivor/snmp/table_walk.h"

namespace qivor {

// Where one of a maker's counters is: a scalar's instance, or the rows of a
// table whose type column names what each row counts (the rows of the listed
// types are added up, as a maker may count printer, copier and fax apart).
struct MakerCounterObject {
    const char* Scalar;              // ".1.3.6...0"; null for a table
    const char* TypeColumn;          // table: the column that names each row's counter
    const char* ValueColumn;         // table: the column with the count, at the same index
    std::vector<std::int64_t> Types; // table: the type values whose rows are added
};

// One row of the makers' table: where a maker's printers keep their lifetime
// monochrome and colour page counts, chosen by the enterprise number that
// follows 1.3.6.1.4.1 in sysObjectID.
struct MakerCounterRow {
    const char* Maker;
    std::uint32_t Enterprise;
    MakerCounterObject Mono;
    MakerCounterObject Color;
};

// Every row the reader knows, in one place.
const std::vector<MakerCounterRow>& MakerCounterRows();

// The row for an enterprise number, or null.
const MakerCounterRow* FindMakerCounterRow(std::uint32_t enterprise);

// A counter as a number of pages from its BER tag and contents octets: an
// INTEGER from 0 to 2^31 - 1, a Counter32 or Gauge32 up to 2^32 - 1, a Counter64
// up to 2^63 - 1. Anything else (another type, a value outside its type's range,
// a negative "unknown") is no count.
std::optional<std::int64_t> DecodePageCount(std::uint8_t tag,
                                            const std::vector<std::uint8_t>& octets);

// Reads the page counters of one printer: the whole device's lifetime totals of
// the PWG Imaging System Counter MIB (the key row whose service type is
// systemTotals), else the maker's mono and colour counters of the makers'
// table (a table counter is given only when every row of its types that the
// printer lists gave a count); and the life count's unit and the serial number.
// The tables are walked as every walk of the printer is (GETNEXT over v1, GETBULK
// over v2c and v3). Stops asking at the first exchange that goes unanswered, when
// the session's time is spent or the run is cancelled; what was read stays.
PageCounters ReadPageCounters(WalkSession& session);

// The same over a client with one session's values.
PageCounters ReadPageCounters(SnmpClient& client, const char* agent, const char* community,
                              const SnmpSessionSettings& session);
// The same for a printer spoken to with its own version and credentials.
PageCounters ReadPageCounters(SnmpClient& client, const char* agent, const SnmpSecurity& security,
                              const SnmpSessionSettings& session);

} // namespace qivor
