#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qivor/app/list_window.h"
#include "qivor/model/printer_table.h"
#include "qivor/model/user_interface.h"

namespace qivor {

constexpr std::string_view kDefaultCommunity = "public";
constexpr std::size_t kCommunityLimit = sizeof(PrinterRecord::Community) - 1; // 255 bytes
constexpr std::size_t kCommentLimit = sizeof(PrinterRecord::Comment) - 1;     // 1023 bytes

constexpr std::string_view kEnterAddressMessage = "IPアドレスを入力してください";
constexpr std::string_view kAddressEdgeMessage = "IPアドレスの最後が 0 または 255 は使用できません";
constexpr std::string_view kEnterCommunityMessage = "コミュニティ名を入力してください";
constexpr std::string_view kEnterV2cCommunityMessage =
    "v2c: のあとにコミュニティ名を入力してください";
constexpr std::string_view kEnterV3ProfileMessage =
    "v3: のあとにSNMPv3プロファイル名(QIVOR-snmpv3.iniのセクション名)を入力してください";
constexpr std::string_view kTableLimitMessage = "件数が上限を超えます。これ以上追加できません。";
constexpr std::string_view kBadStoredAddressMessage = "不正なIPアドレスが設定されていました";
constexpr std::string_view kSingleSelectionMessage = "複数選択できません";
constexpr std::string_view kResetIdsQuestion = "IDを更新しますか？";

// The three settings of a printer as the printer settings dialog edits them.
// Texts are CP932 bytes within the field limits (the dialog refuses longer ones).
struct PrinterEntry {
    uint32_t address = 0; // first octet most significant
    std::string community;
    std::string comment;
};

// The printer settings dialog: shows the ID and the entry and gives the entry as
// edited on OK, nothing on Cancel. Called on the GUI thread.
class PrinterEntryDialog {
  public:
    virtual ~PrinterEntryDialog() = default;
    virtual std::optional<PrinterEntry> Show(int32_t id, const PrinterEntry& entry) = 0;
};

// The rows the user has selected, in row order: the ID each stands for
// (SelectedID of its first column) and the first one's row index.
struct ListSelection {
    std::vector<int32_t> ids;
    int firstRow = -1;
};

// The checks of an entry from the dialog, in order: an address, a last octet
// other than 0 and 255, a community, and no other printer with the same address
// (ownId's own record passed over; 0 for a new printer). Gives the address text
// when accepted; otherwise shows the first refusal (error icon) and gives nothing.
std::optional<std::string> ValidatePrinterEntry(const PrinterList& list, UserInterface& ui,
                                                const PrinterEntry& entry, int32_t ownId);

// The six editing commands. Each rebuilds the rows through window.FillList when it
// changed the table; a refusal shows its message and changes nothing.
void AddPrinter(PrinterList& list, UserInterface& ui, ListWindow& window,
                PrinterEntryDialog& dialog);
void ChangePrinter(PrinterList& list, UserInterface& ui, ListWindow& window,
                   PrinterEntryDialog& dialog, const ListSelection& selection);
void DeletePrinters(PrinterList& list, UserInterface& ui, ListWindow& window,
                    const ListSelection& selection);
// Give the row to select afterwards (the moved printer's new row), or nothing
// when the printer did not move.
std::optional<int> MovePrinterUp(PrinterList& list, UserInterface& ui, ListWindow& window,
                                 const ListSelection& selection);
std::optional<int> MovePrinterDown(PrinterList& list, UserInterface& ui, ListWindow& window,
                                   const ListSelection& selection);
void ResetIDs(PrinterList& list, UserInterface& ui, ListWindow& window);
// Compacts the table and numbers the printers 1..N in table order, then rebuilds
// the rows; nothing when the table is empty.
void RenumberIDs(PrinterList& list, ListWindow& window);

} // namespace qivor
