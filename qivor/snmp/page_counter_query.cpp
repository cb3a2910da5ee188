#include "qivor/snmp/page_counter_query.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace qivor {

namespace {

using Oid = std::vector<std::uint32_t>;

constexpr std::uint8_t kIntegerTag = 0x02;
constexpr std::uint8_t kOctetStringTag = 0x04;
constexpr std::uint8_t kObjectIdTag = 0x06;
constexpr std::uint8_t kCounter32Tag = 0x41;
constexpr std::uint8_t kGauge32Tag = 0x42;
constexpr std::uint8_t kCounter64Tag = 0x46;

const Oid kSysObjectId = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const Oid kEnterprises = {1, 3, 6, 1, 4, 1};
// prtMarkerCounterUnit.1.1 and prtGeneralSerialNumber.1.
const Oid kCounterUnit = {1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 3, 1, 1};
const Oid kSerialNumber = {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 17, 1};

// The Imaging System Counter MIB: icKeyServiceType, and the counter columns
// indexed by key, persistence and work type.
const Oid kKeyServiceType = {1, 3, 6, 1, 4, 1, 2699, 1, 3, 1, 2, 1, 1, 2};
constexpr std::int64_t kSystemTotals = 3;
constexpr std::uint32_t kLifetime = 3;  // persistence
constexpr std::uint32_t kWorkTotal = 3; // work type
// The key table has a row per service; a printer has a handful.
constexpr int kMostKeyRows = 64;

struct ImagingColumn {
    Oid Column;
    int Kind; // PageCounterKind, or -1 for highlight colour (added to colour)
};
const ImagingColumn kImagingColumns[] = {
    {{1, 3, 6, 1, 4, 1, 2699, 1, 3, 1, 8, 1, 1, 4}, kTotalImpressions},
    {{1, 3, 6, 1, 4, 1, 2699, 1, 3, 1, 8, 1, 1, 5}, kMonoImpressions},
    {{1, 3, 6, 1, 4, 1, 2699, 1, 3, 1, 8, 1, 1, 7}, kColorImpressions},
    {{1, 3, 6, 1, 4, 1, 2699, 1, 3, 1, 8, 1, 1, 8}, -1},
    {{1, 3, 6, 1, 4, 1, 2699, 1, 3, 1, 9, 1, 1, 4}, kTwoSidedImpressions},
    {{1, 3, 6, 1, 4, 1, 2699, 1, 3, 1, 10, 1, 1, 4}, kSheets},
};

// The makers' private counters, read only where the PWG counters are missing.
// Each row was checked against the maker's own MIB file, as carried in the MIB
// folders of public monitoring systems:
//
// HP (11): module HP-LASERJET-COMMON-MIB, file mibs/hp/HP-LASERJET-COMMON-MIB
//   of DanielleHuisman/observium-community-edition (and its compiled form
//   pysnmp_mibs/HP-LASERJET-COMMON-MIB.py of DotZero24/pysnmp-mibs): the scalars
//   total-mono-page-count { status-prt-eng 6 } and total-color-page-count
//   { status-prt-eng 7 }, status-prt-eng being 1.3.6.1.4.1.11.2.3.9.4.2.1.4.1.2.
// Ricoh (367): module RicohPrivateMIB, file mibs/ricoh/RicohPrivateMIB of
//   DanielleHuisman/observium-community-edition: ricohEngCounterTable
//   (ricohEngCounter 5, 1.3.6.1.4.1.367.3.2.1.2.19.5), ricohEngCounterValue
//   (column 9) of the row whose ricohEngCounterType (column 2) is
//   TotalPrintsBlackWhite(609), and of the row whose type is TotalPrintsColor(608).
// Brother (2435): module BROTHER-MIB (ver.091.1), file mibs/brother/BROTHER-MIB
//   of librenms/librenms: brPrintPagesFuncTable (printPages 21,
//   1.3.6.1.4.1.2435.2.3.9.4.2.1.5.5.52.21), brPrintPagesFuncCounter (column 3)
//   of the rows whose brPrintPagesFuncType (column 2) is pcPrintmono(7),
//   faxmono(8) and copymono(9) for monochrome, pcPrintcolor(5), faxcolor(6) and
//   copycolor(4) for colour.
//
// Left out, as their MIB files name no fixed row: Kyocera (1347), whose
// KMCOMMON-MIB kmMFPColorModeCounterTable is indexed by a colour mode known only
// by its name in kmColorModeTable; Fuji Xerox (297), whose lifetime counters are
// deviceLifetimeUsage(20) rows of Xerox's xcmHrDevDetailTable
// (XEROX-HOST-RESOURCES-EXT-MIB and -TC), told apart only by a message label in
// xcmHrDevDetailValueString. Canon (1602), Konica Minolta (18334), Sharp (2385),
// Epson (1248) and OKI (2001): no MIB file of theirs was found in those
// collections.
const std::vector<MakerCounterRow> kMakerRows = {
    {"HP",
     11,
     {".1.3.6.1.4.1.11.2.3.9.4.2.1.4.1.2.6.0", nullptr, nullptr, {}},
     {".1.3.6.1.4.1.11.2.3.9.4.2.1.4.1.2.7.0", nullptr, nullptr, {}}},
    {"Ricoh",
     367,
     {nullptr, ".1.3.6.1.4.1.367.3.2.1.2.19.5.1.2", ".1.3.6.1.4.1.367.3.2.1.2.19.5.1.9", {609}},
     {nullptr, ".1.3.6.1.4.1.367.3.2.1.2.19.5.1.2", ".1.3.6.1.4.1.367.3.2.1.2.19.5.1.9", {608}}},
    {"Brother",
     2435,
     {nullptr,
      ".1.3.6.1.4.1.2435.2.3.9.4.2.1.5.5.52.21.1.2",
      ".1.3.6.1.4.1.2435.2.3.9.4.2.1.5.5.52.21.1.3",
      {7, 8, 9}},
     {nullptr,
      ".1.3.6.1.4.1.2435.2.3.9.4.2.1.5.5.52.21.1.2",
      ".1.3.6.1.4.1.2435.2.3.9.4.2.1.5.5.52.21.1.3",
      {5, 6, 4}}},
};

// A maker's table lists a handful of counters; more rows than this end the walk.
constexpr int kMostMakerTableRows = 256;

// ".1.3.6..." as sub-identifiers; empty when it is no object identifier.
Oid ParseOid(const char* text) {
    std::uint32_t parsed[kSnmpMaxOidLength];
    const std::size_t length = ParseOidText(text, parsed);
    return Oid(parsed, parsed + length);
}

bool StartsWith(const Oid& name, const Oid& prefix) {
    return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

// Sub-identifiers of a BER OBJECT IDENTIFIER's contents; nothing when malformed.
std::optional<Oid> DecodeOid(const std::vector<std::uint8_t>& octets) {
    Oid oid;
    std::uint64_t value = 0;
    bool pending = false;
    for (std::uint8_t octet : octets) {
        if (!pending && octet == 0x80)
            return std::nullopt; // a sub-identifier does not start with a padding octet
        value = value << 7 | (octet & 0x7Fu);
        if (value > UINT32_MAX)
            return std::nullopt;
        pending = (octet & 0x80) != 0;
        if (pending)
            continue;
        if (oid.empty()) {
            const std::uint64_t first = std::min<std::uint64_t>(value / 40, 2);
            oid.push_back(static_cast<std::uint32_t>(first));
            oid.push_back(static_cast<std::uint32_t>(value - first * 40));
        } else {
            oid.push_back(static_cast<std::uint32_t>(value));
        }
        value = 0;
    }
    if (pending || oid.empty())
        return std::nullopt;
    return oid;
}

std::optional<std::int64_t> DecodeInteger(const std::vector<std::uint8_t>& octets) {
    if (octets.empty() || octets.size() > 8)
        return std::nullopt;
    std::int64_t value = (octets[0] & 0x80) != 0 ? -1 : 0;
    for (std::uint8_t octet : octets)
        value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << 8 | octet);
    return value;
}

// An unsigned BER value (Counter32, Gauge32, Counter64): leading zero octets
// allowed, the top bit of the first octet never set.
std::optional<std::uint64_t> DecodeUnsigned(const std::vector<std::uint8_t>& octets) {
    if (octets.empty() || (octets[0] & 0x80) != 0)
        return std::nullopt;
    std::size_t start = 0;
    while (start + 1 < octets.size() && octets[start] == 0)
        ++start;
    if (octets.size() - start > 8)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < octets.size(); ++i)
        value = value << 8 | octets[i];
    return value;
}

class CounterReader {
  public:
    explicit CounterReader(WalkSession& session) : m_session(session) {}

    PageCounters Read() {
        m_counters = PageCounters{};
        m_typeColumns.clear();
        if (!ReadImagingCounters())
            return m_counters;
        if (m_counters.Source == PageCounterSource::None && !ReadMakerCounters())
            return m_counters;
        // The serial tells a replaced device even by its life count alone.
        if (!ReadUnit())
            return m_counters;
        ReadSerial();
        return m_counters;
    }

  private:
    // One GET; false when the printer did not answer at all (the reading ends
    // there). reply holds a value only when its Outcome is Answered.
    bool Ask(const Oid& oid, SnmpReply& reply) {
        std::optional<SnmpReply> answer = m_session.Exchange({oid}, false);
        reply = answer ? std::move(*answer) : SnmpReply{};
        return reply.Outcome == SnmpOutcome::Answered || reply.Outcome == SnmpOutcome::ErrorStatus;
    }

    // The rows of one column with their INTEGER values; false when the walk did
    // not come to its end (no answer, no time left, cancelled).
    bool WalkIntegers(const Oid& column, int maxRows,
                      std::vector<std::pair<Oid, std::int64_t>>& values) {
        const Oid entry(column.begin(), column.end() - 1);
        std::vector<WalkRow> rows;
        const WalkEnd end = WalkColumns(m_session, entry, {column.back()}, maxRows, rows);
        for (const WalkRow& row : rows) {
            const std::optional<SnmpBinding>& cell = row.Cells.front();
            if (!cell || cell->Tag != kIntegerTag)
                continue;
            if (const std::optional<std::int64_t> value = DecodeInteger(cell->Value))
                values.emplace_back(row.Index, *value);
        }
        return end == WalkEnd::Complete;
    }

    void Give(int kind, std::int64_t count) {
        m_counters.Counts[kind] = count;
        m_counters.Given[kind] = 1;
    }

    // The index of the key row of the whole device, or nothing.
    bool FindSystemKey(std::optional<std::uint32_t>& key) {
        std::vector<std::pair<Oid, std::int64_t>> services;
        if (!WalkIntegers(kKeyServiceType, kMostKeyRows, services))
            return false;
        for (const auto& [index, service] : services) {
            if (index.size() == 1 && service == kSystemTotals) {
                key = index.front();
                break;
            }
        }
        return true;
    }

    bool ReadImagingCounters() {
        std::optional<std::uint32_t> key;
        if (!FindSystemKey(key))
            return false;
        if (!key)
            return true;
        std::optional<std::int64_t> highlight;
        for (const ImagingColumn& column : kImagingColumns) {
            Oid oid = column.Column;
            oid.insert(oid.end(), {*key, kLifetime, kWorkTotal});
            SnmpReply reply;
            if (!Ask(oid, reply))
                return false;
            if (reply.Outcome != SnmpOutcome::Answered)
                continue;
            const std::optional<std::int64_t> count = DecodePageCount(reply.Tag, reply.Value);
            if (!count)
                continue;
            m_counters.Source = PageCounterSource::ImagingCounters;
            if (column.Kind < 0)
                highlight = count;
            else
                Give(column.Kind, *count);
        }
        if (highlight) {
            // Colour pages are full colour and highlight colour together.
            const std::int64_t full =
                m_counters.Given[kColorImpressions] != 0 ? m_counters.Counts[kColorImpressions] : 0;
            Give(kColorImpressions, full + *highlight);
        }
        return true;
    }

    bool ReadMakerCounters() {
        SnmpReply reply;
        if (!Ask(kSysObjectId, reply))
            return false;
        if (reply.Outcome != SnmpOutcome::Answered || reply.Tag != kObjectIdTag)
            return true;
        const std::optional<Oid> id = DecodeOid(reply.Value);
        if (!id || !StartsWith(*id, kEnterprises) || id->size() <= kEnterprises.size())
            return true;
        const MakerCounterRow* row = FindMakerCounterRow((*id)[kEnterprises.size()]);
        if (row == nullptr)
            return true;
        const std::pair<const MakerCounterObject*, int> objects[] = {
            {&row->Mono, kMonoImpressions}, {&row->Color, kColorImpressions}};
        for (const auto& [object, kind] : objects) {
            std::optional<std::int64_t> count;
            const bool answered = object->Scalar != nullptr ? ReadScalar(object->Scalar, count)
                                                            : ReadTableCounter(*object, count);
            if (!answered)
                return false;
            if (count) {
                m_counters.Source = PageCounterSource::MakerCounters;
                Give(kind, *count);
            }
        }
        return true;
    }

    bool ReadScalar(const char* text, std::optional<std::int64_t>& count) {
        const Oid oid = ParseOid(text);
        if (oid.empty())
            return true;
        SnmpReply reply;
        if (!Ask(oid, reply))
            return false;
        if (reply.Outcome == SnmpOutcome::Answered)
            count = DecodePageCount(reply.Tag, reply.Value);
        return true;
    }

    // The sum of the counts of the rows whose type is listed, each type taken
    // once; nothing when the printer lists none of them or one of their counts
    // is missing or no count.
    bool ReadTableCounter(const MakerCounterObject& object, std::optional<std::int64_t>& count) {
        const Oid typeColumn = ParseOid(object.TypeColumn);
        const Oid valueColumn = ParseOid(object.ValueColumn);
        if (typeColumn.empty() || valueColumn.empty())
            return true;
        const std::vector<std::pair<Oid, std::int64_t>>* rows = nullptr;
        if (!WalkTypeColumn(typeColumn, rows))
            return false;
        std::vector<std::int64_t> taken;
        std::int64_t sum = 0;
        for (const auto& [index, type] : *rows) {
            if (std::find(object.Types.begin(), object.Types.end(), type) == object.Types.end() ||
                std::find(taken.begin(), taken.end(), type) != taken.end())
                continue;
            taken.push_back(type);
            Oid oid = valueColumn;
            oid.insert(oid.end(), index.begin(), index.end());
            SnmpReply reply;
            if (!Ask(oid, reply))
                return false;
            const std::optional<std::int64_t> part = reply.Outcome == SnmpOutcome::Answered
                                                         ? DecodePageCount(reply.Tag, reply.Value)
                                                         : std::nullopt;
            if (!part || *part > INT64_MAX - sum)
                return true;
            sum += *part;
        }
        if (!taken.empty())
            count = sum;
        return true;
    }

    // The rows of a type column (index after the column, INTEGER value), walked
    // once per reading; false when the printer stopped answering.
    bool WalkTypeColumn(const Oid& column, const std::vector<std::pair<Oid, std::int64_t>>*& rows) {
        auto [walked, fresh] = m_typeColumns.try_emplace(column);
        rows = &walked->second;
        return !fresh || WalkIntegers(column, kMostMakerTableRows, walked->second);
    }

    bool ReadUnit() {
        SnmpReply reply;
        if (!Ask(kCounterUnit, reply))
            return false;
        if (reply.Outcome == SnmpOutcome::Answered && reply.Tag == kIntegerTag) {
            const std::optional<std::int64_t> unit = DecodeInteger(reply.Value);
            if (unit && *unit > 0 && *unit <= INT32_MAX)
                m_counters.Unit = static_cast<std::int32_t>(*unit);
        }
        return true;
    }

    void ReadSerial() {
        SnmpReply reply;
        if (!Ask(kSerialNumber, reply) || reply.Outcome != SnmpOutcome::Answered ||
            reply.Tag != kOctetStringTag)
            return;
        std::vector<std::uint8_t> text = reply.Value;
        // Printers pad the serial with blanks or NULs.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
            text.pop_back();
        if (text.size() >= sizeof m_counters.Serial)
            return;
        // A serial is printable text; control octets make it no serial.
        if (std::any_of(text.begin(), text.end(),
                        [](std::uint8_t octet) { return octet < 0x20 || octet == 0x7F; }))
            return;
        std::memcpy(m_counters.Serial, text.data(), text.size());
        m_counters.Serial[text.size()] = '\0';
    }

    WalkSession& m_session;
    PageCounters m_counters{};
    std::map<Oid, std::vector<std::pair<Oid, std::int64_t>>> m_typeColumns;
};

} // namespace

const std::vector<MakerCounterRow>& MakerCounterRows() {
    return kMakerRows;
}

const MakerCounterRow* FindMakerCounterRow(std::uint32_t enterprise) {
    for (const MakerCounterRow& row : kMakerRows) {
        if (row.Enterprise == enterprise)
            return &row;
    }
    return nullptr;
}

std::optional<std::int64_t> DecodePageCount(std::uint8_t tag,
                                            const std::vector<std::uint8_t>& octets) {
    switch (tag) {
    case kIntegerTag: {
        const std::optional<std::int64_t> value = DecodeInteger(octets);
        if (!value || *value < 0 || *value > INT32_MAX)
            return std::nullopt;
        return value;
    }
    case kCounter32Tag:
    case kGauge32Tag: {
        const std::optional<std::uint64_t> value = DecodeUnsigned(octets);
        if (!value || *value > UINT32_MAX)
            return std::nullopt;
        return static_cast<std::int64_t>(*value);
    }
    case kCounter64Tag: {
        const std::optional<std::uint64_t> value = DecodeUnsigned(octets);
        if (!value || *value > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(*value);
    }
    default:
        return std::nullopt;
    }
}

PageCounters ReadPageCounters(WalkSession& session) {
    return CounterReader(session).Read();
}

PageCounters ReadPageCounters(SnmpClient& client, const char* agent, const char* community,
                              const SnmpSessionSettings& session) {
    SnmpSecurity security;
    security.Community = community;
    return ReadPageCounters(client, agent, security, session);
}

PageCounters ReadPageCounters(SnmpClient& client, const char* agent, const SnmpSecurity& security,
                              const SnmpSessionSettings& session) {
    WalkSession walk(client, agent, security.Community.c_str(), session, {}, &security);
    return ReadPageCounters(walk);
}

} // namespace qivor
