#include "qivor/snmp/printer_query.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_table.h"
#include "qivor/model/printer_words.h"
#include "qivor/settings/settings.h"
#include "qivor/snmp/page_counter_query.h"
#include "qivor/snmp/printer_text.h"
#include "qivor/snmp/snmp_target.h"
#include "qivor/snmp/snmp_value.h"
#include "qivor/snmp/table_walk.h"

namespace qivor {

// "VOS", "KORVELT" and "Printer", then the model-name prefixes of our own
// product lines.
const char kBuiltinModelFilter[kBuiltinModelFilterSize][kModelFilterEntrySize] = {
    "VOS", "KORVELT", "Printer", "ZELPRA", "QUILLOX", "NOVARIQ", "TORVEXA", "LUMIKAD",
};

namespace {

const char* const kModelOid = ".1.3.6.1.2.1.25.3.2.1.3.1";
const char* const kCountOid = ".1.3.6.1.2.1.43.10.2.1.4.1.1";
const char* const kCountColumnOid = ".1.3.6.1.2.1.43.10.2.1.4.1";
const char* const kSysContactOid = ".1.3.6.1.2.1.1.4.0";
const char* const kSysNameOid = ".1.3.6.1.2.1.1.5.0";
const char* const kSysLocationOid = ".1.3.6.1.2.1.1.6.0";
const char* const kSysDescrOid = ".1.3.6.1.2.1.1.1.0";
const char* const kDeviceStatusOid = ".1.3.6.1.2.1.25.3.2.1.5.1";
const char* const kPrinterStatusOid = ".1.3.6.1.2.1.25.3.5.1.1.1";
const char* const kErrorStateOid = ".1.3.6.1.2.1.25.3.5.1.2.1";
const char* const kNotSupportText = "Not Support";
const char* const kAlertOid = ".1.3.6.1.2.1.43.18.1.1.8.1";

// prtMarkerSuppliesEntry and the columns read from it.
const std::vector<std::uint32_t> kSuppliesEntry = {1, 3, 6, 1, 2, 1, 43, 11, 1, 1};
enum SupplyColumn : std::size_t {
    kSupplyColorant,
    kSupplyClass,
    kSupplyType,
    kSupplyDescription,
    kSupplyUnit,
    kSupplyMaxCapacity,
    kSupplyLevel,
};
const std::vector<std::uint32_t> kSupplyColumns = {3, 4, 5, 6, 7, 8, 9};
// prtMarkerColorantEntry and its value column.
const std::vector<std::uint32_t> kColorantEntry = {1, 3, 6, 1, 2, 1, 43, 12, 1, 1};
const std::vector<std::uint32_t> kColorantColumns = {4};
// prtAlertEntry: severity, group, code, description.
const std::vector<std::uint32_t> kAlertEntry = {1, 3, 6, 1, 2, 1, 43, 18, 1, 1};
enum AlertColumn : std::size_t { kAlertSeverity, kAlertGroup, kAlertCode, kAlertDescription };
const std::vector<std::uint32_t> kAlertColumns = {2, 4, 7, 8};
// prtGeneralCurrentLocalization.1 and prtLocalizationCharacterSet.1 (the
// localization's index follows).
const std::vector<std::uint32_t> kCurrentLocalization = {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 2, 1};
const std::vector<std::uint32_t> kLocalizationCharset = {1, 3, 6, 1, 2, 1, 43, 7, 1, 1, 4, 1};
constexpr std::uint8_t kIntegerTag = 0x02;
constexpr std::uint8_t kOctetStringTag = 0x04;

// A BER INTEGER that fits 32 bits, from its contents octets as the agent sent
// them: a wider value is no number.
std::optional<std::int32_t> DecodeInteger32(std::uint8_t tag,
                                            const std::vector<std::uint8_t>& octets) {
    if (tag != kIntegerTag || octets.empty() || octets.size() > 8)
        return std::nullopt;
    std::int64_t value = (octets[0] & 0x80) != 0 ? -1 : 0;
    for (std::uint8_t octet : octets)
        value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << 8 | octet);
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> CellInteger(const WalkRow& row, std::size_t column) {
    const std::optional<SnmpBinding>& cell = row.Cells[column];
    return cell ? DecodeInteger32(cell->Tag, cell->Value) : std::nullopt;
}

// The printer MIB's tables are indexed by the device and the row's own number;
// an object with another index is no row of them.
bool IsTableRow(const WalkRow& row) {
    return row.Index.size() == 2;
}

const std::vector<std::uint8_t>* CellOctets(const WalkRow& row, std::size_t column) {
    const std::optional<SnmpBinding>& cell = row.Cells[column];
    return cell && cell->Tag == kOctetStringTag ? &cell->Value : nullptr;
}

template <std::size_t N> void Store(char (&field)[N], const char* text) {
    const std::size_t length = strnlen(text, N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

bool StartsWith(const char* text, const char* prefix, std::size_t prefixLength) {
    return std::strncmp(text, prefix, prefixLength) == 0;
}

bool BeginsWithNo(const char* text) {
    return text[0] == 'N' && text[1] == 'o';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The first octets of a rendered octet string: a control octet arrives as
// "<0xHH>", anything else as the octet itself.
std::size_t RenderedOctets(const char* text, std::uint8_t* octets, std::size_t most) {
    std::size_t count = 0;
    while (count < most && *text != '\0') {
        if (text[0] == '<' && text[1] == '0' && text[2] == 'x') {
            const int high = HexDigit(text[3]);
            const int low = high < 0 ? -1 : HexDigit(text[4]);
            if (low >= 0 && text[5] == '>') {
                octets[count++] = static_cast<std::uint8_t>(high * 16 + low);
                text += 6;
                continue;
            }
        }
        octets[count++] = static_cast<std::uint8_t>(*text++);
    }
    return count;
}

bool MatchesList(const char* model, const char (*list)[kModelFilterEntrySize], std::size_t slots) {
    for (std::size_t i = 0; list != nullptr && i < slots && list[i][0] != '\0'; ++i) {
        const std::size_t length = strnlen(list[i], kModelFilterEntrySize);
        if (StartsWith(model, list[i], length))
            return true;
    }
    return false;
}

void ClearResults(PrinterRecord& record) {
    record.Model[0] = '\0';
    record.Count[0] = '\0';
    record.SysContact[0] = '\0';
    record.SysName[0] = '\0';
    record.SysLocation[0] = '\0';
    record.SysDescr[0] = '\0';
    record.AlertText[0] = '\0';
    record.DeviceStatus = 0;
    record.PrinterStatus = 0;
    record.ErrorState = 0;
    record.SupplyCount = 0;
    record.Pages = PageCounters{};
    record.Conditions = 0;
    record.ConditionOctets = 0;
    record.AlertCount = 0;
    record.WorkID = record.ID;
}

class Query {
  public:
    Query(PrinterRecord& record, const PrinterQueryContext& context)
        : m_record(record), m_context(context) {}

    // One object of the printer; true when the agent answered (the text may be
    // "Not Support").
    bool Ask(const char* oidText) { return AskStatus(oidText) == SnmpStatus::Answered; }

    SnmpStatus AskStatus(const char* oidText) {
        return SnmpQuery(*m_context.Client, m_context.Session, m_record.IPAddress, m_security,
                         oidText, m_text);
    }

    const char* Text() const { return m_text; }

    void Run() {
        ClearResults(m_record);
        if (m_record.IPAddress[0] == '\0' || m_record.Community[0] == '\0' || m_record.ID == 0)
            return;
        if (!ResolveSecurity() || !AskModel())
            return;

        if (!Ask(kCountOid))
            return;
        if (std::strcmp(m_text, "0") != 0)
            Store(m_record.Count, m_text);
        if (m_record.Count[0] == '\0') {
            if (!Ask(kCountColumnOid))
                return;
            if (m_text[0] != '\0' && std::strcmp(m_text, "0") != 0)
                Store(m_record.Count, m_text);
        }

        struct TextStep {
            const char* Oid;
            char (&Field)[1024];
        };
        const TextStep texts[] = {
            {kSysContactOid, m_record.SysContact},
            {kSysNameOid, m_record.SysName},
            {kSysLocationOid, m_record.SysLocation},
            {kSysDescrOid, m_record.SysDescr},
        };
        for (const TextStep& step : texts) {
            if (!Ask(step.Oid))
                return;
            Store(step.Field, m_text);
        }

        struct NumberStep {
            const char* Oid;
            std::int32_t& Field;
        };
        const NumberStep numbers[] = {
            {kDeviceStatusOid, m_record.DeviceStatus},
            {kPrinterStatusOid, m_record.PrinterStatus},
        };
        for (const NumberStep& step : numbers) {
            if (!Ask(step.Oid))
                return;
            if (!BeginsWithNo(m_text))
                step.Field = ParseDecimalClamped(m_text);
        }

        if (!Ask(kErrorStateOid))
            return;
        if (!BeginsWithNo(m_text)) {
            std::uint8_t octets[2] = {0, 0};
            const std::size_t count = RenderedOctets(m_text, octets, 2);
            m_record.ErrorState = octets[0];
            m_record.Conditions = ConditionsFromOctets(octets, count);
            m_record.ConditionOctets = static_cast<std::int32_t>(count);
        }

        if (!Ask(kAlertOid))
            return;
        CopyShiftJisCut(m_record.AlertText, sizeof m_record.AlertText, m_text);
        if (m_context.SuppliesEnabled) {
            ReadTables();
            // With the printer's own version and credentials, as the other
            // objects, and a time budget of their own.
            WalkSession session = Walks();
            m_record.Pages = ReadPageCounters(session);
        }
    }

  private:
    WalkSession Walks() {
        QueryRun* run = m_context.Run;
        return WalkSession(
            *m_context.Client, m_record.IPAddress, m_record.Community, m_context.Session,
            [run] { return run != nullptr && run->CancelState.load() == CancelStep::Confirmed; },
            &m_security);
    }

    // The supplies, their colorants and the alerts, in the printer's character
    // set, within one time budget for all of them: what was read when the budget
    // runs out (or the run is cancelled) is kept.
    void ReadTables() {
        WalkSession session = Walks();
        const std::int32_t charset = ReadCharset(session);
        std::vector<WalkRow> supplies;
        const WalkEnd end =
            WalkColumns(session, kSuppliesEntry, kSupplyColumns, kMaxSupplies, supplies);
        std::vector<WalkRow> colorants;
        if (end == WalkEnd::Complete && NamesColorants(supplies))
            WalkColumns(session, kColorantEntry, kColorantColumns, kMaxSupplies, colorants);
        StoreSupplies(supplies, colorants, charset);
        std::vector<WalkRow> alerts;
        WalkColumns(session, kAlertEntry, kAlertColumns, kMaxAlerts, alerts);
        StoreAlerts(alerts, charset);
    }

    std::int32_t ReadCharset(WalkSession& session) {
        const std::optional<SnmpBinding> current = GetObject(session, kCurrentLocalization);
        const std::optional<std::int32_t> localization =
            current ? DecodeInteger32(current->Tag, current->Value) : std::nullopt;
        if (!localization || *localization <= 0)
            return 0;
        std::vector<std::uint32_t> oid = kLocalizationCharset;
        oid.push_back(static_cast<std::uint32_t>(*localization));
        const std::optional<SnmpBinding> charset = GetObject(session, oid);
        return charset ? DecodeInteger32(charset->Tag, charset->Value).value_or(0) : 0;
    }

    static bool NamesColorants(const std::vector<WalkRow>& supplies) {
        return std::any_of(supplies.begin(), supplies.end(), [](const WalkRow& row) {
            return CellInteger(row, kSupplyColorant).value_or(0) > 0;
        });
    }

    // A row is kept when its capacity and level are numbers of 32 bits; a row with
    // anything else there (another type, a wider number, no value) is left out
    // alone, and the rows around it stay.
    void StoreSupplies(const std::vector<WalkRow>& rows, const std::vector<WalkRow>& colorants,
                       std::int32_t charset) {
        int count = 0;
        for (const WalkRow& row : rows) {
            if (!IsTableRow(row))
                continue;
            const std::optional<std::int32_t> capacity = CellInteger(row, kSupplyMaxCapacity);
            const std::optional<std::int32_t> level = CellInteger(row, kSupplyLevel);
            if (!capacity || !level || count >= kMaxSupplies)
                continue;
            PrinterSupply& supply = m_record.Supplies[count++];
            supply = PrinterSupply{};
            supply.MaxCapacity = *capacity;
            supply.Level = *level;
            supply.Class = CellInteger(row, kSupplyClass).value_or(0);
            supply.Type = CellInteger(row, kSupplyType).value_or(0);
            supply.Unit = CellInteger(row, kSupplyUnit).value_or(0);
            StoreText(supply.Description, CellOctets(row, kSupplyDescription), charset);
            const std::int32_t colorant = CellInteger(row, kSupplyColorant).value_or(0);
            // The colorant table is indexed like the supplies: the device, then the
            // colorant's own index.
            for (const WalkRow& entry : colorants) {
                if (colorant > 0 && IsTableRow(entry) && entry.Index[0] == row.Index[0] &&
                    entry.Index[1] == static_cast<std::uint32_t>(colorant))
                    StoreText(supply.Colorant, CellOctets(entry, 0), charset);
            }
        }
        m_record.SupplyCount = count;
    }

    void StoreAlerts(const std::vector<WalkRow>& rows, std::int32_t charset) {
        int count = 0;
        for (const WalkRow& row : rows) {
            if (count >= kMaxAlerts)
                break;
            if (!IsTableRow(row))
                continue;
            PrinterAlert& alert = m_record.Alerts[count++];
            alert = PrinterAlert{};
            alert.Severity = CellInteger(row, kAlertSeverity).value_or(0);
            alert.Group = CellInteger(row, kAlertGroup).value_or(0);
            alert.Code = CellInteger(row, kAlertCode).value_or(0);
            StoreText(alert.Description, CellOctets(row, kAlertDescription), charset);
        }
        m_record.AlertCount = count;
    }

    template <std::size_t N>
    static void StoreText(char (&field)[N], const std::vector<std::uint8_t>* octets,
                          std::int32_t charset) {
        field[0] = '\0';
        if (octets == nullptr)
            return;
        const std::string text = PrinterTextToCp932(octets->data(), octets->size(), charset, N);
        std::memcpy(field, text.data(), text.size());
        field[text.size()] = '\0';
    }

    // The version and credentials from the community field. A field that names
    // no usable community or profile sends nothing (never v1 in its place): the
    // row says why, and a range scan drops the address like a silent one.
    bool ResolveSecurity() {
        std::string reason;
        if (ResolveSnmpSecurity(m_record.Community, m_context.PlainVersion, m_context.Profiles,
                                m_security, reason))
            return true;
        NotAnswered(reason.c_str());
        return false;
    }

    void NotAnswered(const char* modelText) {
        const bool rangeScan = m_context.Run != nullptr && m_context.Run->RangeScanActive;
        Count(&QueryTally::NoResponse);
        CopyShiftJisCut(m_record.Model, sizeof m_record.Model, modelText);
        if (rangeScan && m_record.Tentative != 0)
            m_record.ID = 0;
        m_record.Tentative = 0;
    }

    bool AskModel() {
        const bool rangeScan = m_context.Run != nullptr && m_context.Run->RangeScanActive;
        const SnmpStatus status = AskStatus(kModelOid);
        if (status != SnmpStatus::Answered) {
            // An SNMPv3 agent's refusal (unknown user, wrong digest...) is the
            // user's to mend, so the row says it; anything else is no answer.
            const bool refusal = status == SnmpStatus::Failed && IsSecurityFailure(m_text);
            NotAnswered(refusal ? m_text : "No Response");
            return false;
        }
        // An agent without the model object answers with an error status, which
        // the query renders as "Not Support".
        const bool unknownObject = std::strcmp(m_text, kNotSupportText) == 0;
        if (m_context.FilterEnabled && !IsServedModel(m_text, m_context)) {
            Count(unknownObject ? &QueryTally::NotSupported : &QueryTally::Refused);
            Store(m_record.Model, "Not Support");
            if (rangeScan) {
                m_record.ID = 0;
                m_record.Tentative = 0;
            }
            return false;
        }
        Count(unknownObject ? &QueryTally::NotSupported : &QueryTally::Answered);
        m_record.Tentative = 0;
        Store(m_record.Model, m_text);
        return true;
    }

    void Count(std::atomic<int> QueryTally::*counter) {
        if (m_context.Run != nullptr)
            (m_context.Run->Tally.*counter).fetch_add(1);
    }

    PrinterRecord& m_record;
    const PrinterQueryContext& m_context;
    SnmpSecurity m_security;
    char m_text[kSnmpResultSize] = "";
};

} // namespace

bool IsServedModel(const char* model, const PrinterQueryContext& context) {
    return MatchesList(model, kBuiltinModelFilter, kBuiltinModelFilterSize) ||
           MatchesList(model, context.ModelFilter, context.ModelFilterSlots);
}

void CopyShiftJisCut(char* field, std::size_t fieldSize, const char* text) {
    if (fieldSize == 0)
        return;
    const std::size_t room = fieldSize - 1;
    std::size_t length = 0;
    while (text[length] != '\0') {
        const auto octet = static_cast<unsigned char>(text[length]);
        const bool lead = (octet >= 0x81 && octet <= 0x9F) || (octet >= 0xE0 && octet <= 0xFC);
        const std::size_t width = lead && text[length + 1] != '\0' ? 2 : 1;
        if (length + width > room)
            break;
        length += width;
    }
    std::memcpy(field, text, length);
    field[length] = '\0';
}

PrinterQueryContext MakePrinterQueryContext(const Settings& settings, SnmpClient& client,
                                            QueryRun& run) {
    static_assert(kModelNameCapacity == static_cast<int>(kModelFilterEntrySize));
    PrinterQueryContext context;
    context.Client = &client;
    // The settings file's values are used as written, within what a session can
    // carry: a negative time limit or re-send count would make an SNMP library
    // pick its own default, and the limit is held at the largest one a 32-bit
    // count of milliseconds holds.
    const std::chrono::milliseconds timeout = settings.TimeoutSeconds;
    context.Session.Timeout =
        std::clamp(timeout, std::chrono::milliseconds(0), kLongestSnmpTimeout);
    context.Session.RetryCount = std::max(settings.RetryCount, 0);
    context.Session.SnmpPort = settings.SnmpPort;
    context.FilterEnabled = settings.FilterEnabled;
    context.SuppliesEnabled = settings.SuppliesEnabled;
    context.ModelFilter = settings.ModelFilter;
    context.ModelFilterSlots = kModelFilterSlots;
    context.Run = &run;
    context.PlainVersion = PlainCommunityVersion(settings.SnmpVersion);
    context.Profiles = SnmpV3Profiles::Load(SnmpV3Profiles::PathBeside(settings.IniPath));
    return context;
}

void FillPrinterRecord(PrinterRecord& record, const PrinterQueryContext& context) {
    Query(record, context).Run();
}

void QueryPrinter(PrinterRecord& record, const PrinterQueryContext& context) {
    FillPrinterRecord(record, context);
    if (context.Run != nullptr) {
        std::lock_guard lock(context.Run->DoneMutex);
        context.Run->DoneCount.fetch_add(1);
    }
}

} // namespace qivor
