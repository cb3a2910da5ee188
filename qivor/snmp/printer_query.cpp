#include "qivor/snmp/printer_query.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_table.h"
#include "qivor/settings/settings.h"
#include "qivor/snmp/page_counter_query.h"
#include "qivor/snmp/snmp_target.h"
#include "qivor/snmp/snmp_value.h"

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
const std::uint32_t kSuppliesEntry[] = {1, 3, 6, 1, 2, 1, 43, 11, 1, 1};
constexpr std::uint32_t kSupplyDescriptionColumn = 6;
constexpr std::uint32_t kSupplyMaxCapacityColumn = 8;
constexpr std::uint32_t kSupplyLevelColumn = 9;
constexpr std::uint8_t kIntegerTag = 0x02;

// A BER INTEGER that fits 32 bits, from its contents octets.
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

// First octet of a rendered octet string: a control octet arrives as "<0xHH>",
// anything else as the octet itself.
std::uint8_t FirstOctet(const char* text) {
    if (text[0] == '<' && text[1] == '0' && text[2] == 'x') {
        const int high = HexDigit(text[3]);
        const int low = high < 0 ? -1 : HexDigit(text[4]);
        if (low >= 0 && text[5] == '>')
            return static_cast<std::uint8_t>(high * 16 + low);
    }
    return static_cast<std::uint8_t>(text[0]);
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
        if (!BeginsWithNo(m_text))
            m_record.ErrorState = FirstOctet(m_text);

        if (!Ask(kAlertOid))
            return;
        CopyShiftJisCut(m_record.AlertText, sizeof m_record.AlertText, m_text);
        if (m_context.SuppliesEnabled) {
            ReadSupplies();
            // With the printer's own version and credentials, as the other objects.
            m_record.Pages = ReadPageCounters([this](const std::vector<std::uint32_t>& oid,
                                                     bool next) { return Exchange(oid, next); });
        }
    }

  private:
    SnmpReply Exchange(const std::vector<std::uint32_t>& oid, bool next, int bulk = 0) {
        SnmpRequest request;
        request.Agent = m_record.IPAddress;
        request.Community = m_record.Community;
        request.Security = &m_security;
        request.Oid = oid.data();
        request.OidLength = oid.size();
        request.Timeout = m_context.Session.Timeout;
        request.Retries = m_context.Session.RetryCount;
        request.Port = m_context.Session.SnmpPort;
        request.GetNext = next;
        request.MaxRepetitions = bulk;
        try {
            return m_context.Client->Get(request);
        } catch (const std::bad_alloc&) {
            return SnmpReply{};
        }
    }

    // One column of the row with this index: an INTEGER that fits 32 bits.
    std::optional<std::int32_t> AskInteger(std::uint32_t column,
                                           const std::vector<std::uint32_t>& index) {
        std::vector<std::uint32_t> oid(std::begin(kSuppliesEntry), std::end(kSuppliesEntry));
        oid.push_back(column);
        oid.insert(oid.end(), index.begin(), index.end());
        const SnmpReply reply = Exchange(oid, false);
        if (reply.Outcome != SnmpOutcome::Answered)
            return std::nullopt;
        return DecodeInteger32(reply.Tag, reply.Value);
    }

    // Walks the description column (with GETNEXT over v1, GETBULK over v2c and
    // v3) and asks capacity and level of each row. The walk ends where the column
    // ends (or the agent says there is nothing more); an agent that stops
    // answering or gives values that are no supplies table leaves the printer
    // with no supplies at all.
    void ReadSupplies() {
        std::vector<std::uint32_t> column(std::begin(kSuppliesEntry), std::end(kSuppliesEntry));
        column.push_back(kSupplyDescriptionColumn);
        std::vector<std::uint32_t> cursor = column;
        const bool bulk = m_security.Version != SnmpProtocolVersion::V1;
        int count = 0;
        while (count < kMaxSupplies) {
            const int repetitions = bulk ? std::min(kBulkMaxRepetitions, kMaxSupplies - count) : 0;
            SnmpReply reply = Exchange(cursor, true, repetitions);
            if (reply.Outcome == SnmpOutcome::ErrorStatus)
                break;
            if (reply.Outcome != SnmpOutcome::Answered)
                return;
            if (!bulk)
                reply.Bindings = {SnmpBinding{reply.Name, reply.Tag, reply.Value}};
            bool columnEnded = reply.Bindings.empty();
            for (const SnmpBinding& binding : reply.Bindings) {
                const bool inColumn =
                    binding.Name.size() > column.size() &&
                    std::equal(column.begin(), column.end(), binding.Name.begin());
                if (!inColumn || IsSnmpException(binding.Tag) || count == kMaxSupplies) {
                    columnEnded = true;
                    break;
                }
                // An agent must answer with a later object each time; one that does
                // not would keep the walk going round.
                if (!std::lexicographical_compare(cursor.begin(), cursor.end(),
                                                  binding.Name.begin(), binding.Name.end()))
                    return;
                cursor = binding.Name;
                if (!ReadSupply(binding, column.size(), m_record.Supplies[count]))
                    return;
                ++count;
            }
            if (columnEnded)
                break;
        }
        m_record.SupplyCount = count;
    }

    // Capacity and level of the row whose description is binding.
    bool ReadSupply(const SnmpBinding& binding, std::size_t columnLength, PrinterSupply& supply) {
        const std::vector<std::uint32_t> index(
            binding.Name.begin() + static_cast<std::ptrdiff_t>(columnLength), binding.Name.end());
        const std::optional<std::int32_t> capacity = AskInteger(kSupplyMaxCapacityColumn, index);
        const std::optional<std::int32_t> level =
            capacity ? AskInteger(kSupplyLevelColumn, index) : std::nullopt;
        if (!capacity || !level)
            return false;
        RenderSnmpValue(binding.Tag, binding.Value.data(), binding.Value.size(), m_text);
        CopyShiftJisCut(supply.Description, sizeof supply.Description, m_text);
        supply.MaxCapacity = *capacity;
        supply.Level = *level;
        return true;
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
