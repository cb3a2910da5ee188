// Fuzzes the range scan's table work: any range against any list, then any mix of
// answers, must leave a well-formed list (IDs 1..N, the end mark behind them, the
// count right) and never write past the table.
//
// Input: start (4 bytes), end (4 bytes), list size (2 bytes), then per record one
// byte choosing its address from a small pool, then per record one outcome byte.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qivor/acquisition/range_scan.h"
#include "qivor/model/fixed_text.h"

#include "tests/qivor/support/silent_user_interface.h"

namespace {

uint32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t value = 0;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) {
        value = (value << 8) | *data;
    }
    return value;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<qivor::PrinterList> list(new qivor::PrinterList);
    qivor::testing::SilentUserInterface ui;

    uint32_t start = Take32(data, size);
    uint32_t end = Take32(data, size);
    uint32_t count = Take32(data, size) % (qivor::kMaxPrinters + 1);
    if (qivor::CheckRange(start, end)) {
        return 0;
    }
    // Keep huge ranges near the start so that a run stays short; the table limit
    // still ends every range.
    if (end - start > 5000) {
        end = start + 5000 + (end & 0xFF);
    }

    qivor::ResetList(*list);
    for (uint32_t i = 0; i < count; ++i) {
        qivor::PrinterRecord& record = list->PrinterTable[i];
        record.ID = static_cast<int32_t>(i + 1);
        uint8_t pick = size > 0 ? (--size, *data++) : 0;
        if (pick == 0) {
            record.ID = 0; // a dead slot
        }
        qivor::CopyText(record.IPAddress,
                        qivor::FormatAddress(start + pick - (pick > 128 ? 128 : 0)));
        record.Tentative = pick & 1;
        record.QueryFlag = pick & 2;
    }
    list->PrinterTable[count].ID = qivor::kEndMarkId;

    qivor::ExpandRange(*list, ui, start, end);
    int n = qivor::EndIndex(*list);
    Check(n <= qivor::kMaxPrinters && n == list->PrinterCount);

    // What the queries may have done: confirm, drop, or not reach a record.
    for (int i = 0; i < n; ++i) {
        qivor::PrinterRecord& record = list->PrinterTable[i];
        uint8_t outcome = size > 0 ? (--size, *data++) : 0;
        if (record.QueryFlag && outcome % 3 != 2) {
            record.Tentative = 0;
            if (outcome % 3 == 1) {
                record.ID = 0;
            }
        }
    }
    qivor::FinishRangeScan(*list);

    int kept = list->PrinterCount;
    Check(kept >= 0 && kept <= qivor::kMaxPrinters);
    Check(list->PrinterTable[kept].ID == qivor::kEndMarkId);
    for (int i = 0; i < kept; ++i) {
        Check(list->PrinterTable[i].ID == i + 1);
        Check(list->PrinterTable[i].Tentative == 0);
    }
    return 0;
}
