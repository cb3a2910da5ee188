/*
 * Fills every row of a PrinterList with synthetic data sized to the fields, then sets the end
 * marker and the count.
 */
#include "tests/qivor/support/full_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"

namespace qivor::testing {

namespace {

// Repeats the CP932 form of unit after head until the field is full, never
// cutting a character; ASCII fills the last bytes.
template <std::size_t N>
void FillField(char (&field)[N], const std::string& head, const char* unitUtf8) {
    std::string unit = Utf8ToCp932(unitUtf8);
    std::string text = Utf8ToCp932(head);
    // A unit is added only while it fits whole within N-1 bytes. For example, with N 8, a 3-byte
    // head and a 2-byte unit reach 7 bytes and no dots are added.
    while (text.size() + unit.size() <= N - 1)
        text += unit;
    while (text.size() < N - 1)
        text += '.';
    CopyText(field, text);
}

} // namespace

void FillFullTable(PrinterList& list) {
    ResetList(list);
    for (int i = 0; i < kMaxPrinters; ++i) {
        PrinterRecord& r = list.PrinterTable[i];
        r.ID = i + 1;
        std::snprintf(r.IPAddress, sizeof r.IPAddress, "192.168.%d.%d", 100 + i / 250,
                      101 + i % 150);
        std::string community(255, 'c');
        CopyText(r.Community, community);
        char number[32];
        std::snprintf(number, sizeof number, "%04d ", i + 1);
        FillField(r.Comment, std::string("第") + number + "号機 ", "総務部３Ｆ複合機（東側）");
        FillField(r.Model, std::string("KORVELT PX-") + number, "Color MFP ");
        std::string count = std::to_string(1000 + (i * 7919) % 900000);
        // Zeros are appended so each count fills its field: i=1 gives 8919 followed by zeros.
        count.append(sizeof r.Count - 1 - count.size(), '0');
        CopyText(r.Count, count);
        FillField(r.SysName, std::string("prn-") + number, "node-");
        FillField(r.SysLocation, std::string("本社 ") + number, "東京都千代田区 ");
        FillField(r.SysContact, std::string("管理者 ") + number, "情報システム課 ");
        FillField(r.SysDescr, std::string("Firmware ") + number, "rev. 3.0 ");
        FillField(r.AlertText, "", "A");
        r.DeviceStatus = 2;
        r.PrinterStatus = 3 + i % 3;
        static const uint8_t errors[] = {0, 0x40, 0x10, 2, 8, 5};
        r.ErrorState = errors[i % 6];
        r.QueryFlag = 0;
    }
    // The marker goes in the entry after the last printer, so the table needs kMaxPrinters + 1
    // entries.
    list.PrinterTable[kMaxPrinters].ID = kEndMarkId;
    list.PrinterCount = kMaxPrinters;
}

} // namespace qivor::testing
