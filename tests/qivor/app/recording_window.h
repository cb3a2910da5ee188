#pragma once

#include <string>
#include <vector>

#include "qivor/app/file_commands.h"
#include "qivor/app/list_view.h"

#include <cstdio>
#include <initializer_list>

namespace qivor::testing {

// The window around the list as the core sees it: rebuilds the rows from the
// table as the real one does and remembers every title it was given.
class RecordingWindow : public ListWindow {
  public:
    explicit RecordingWindow(PrinterList& list) : m_list(list) {}
    void FillList() override {
        rows = FillListRows(m_list);
        ++fills;
    }
    void SetListTitle(const char* path) override { titles.push_back(ListTitle(path, "QIVOR")); }

    std::vector<int> rows;
    std::vector<std::string> titles;
    int fills = 0;

  private:
    PrinterList& m_list;
};

// A table with live records of these IDs, addresses 10.0.0.<ID> and comments "p<ID>".
inline void FillTable(PrinterList& list, std::initializer_list<int32_t> ids) {
    ClearTable(list);
    int n = 0;
    for (int32_t id : ids) {
        PrinterRecord& r = list.PrinterTable[n++];
        r.ID = id;
        std::snprintf(r.IPAddress, sizeof r.IPAddress, "10.0.0.%d", id);
        std::snprintf(r.Comment, sizeof r.Comment, "p%d", id);
        std::snprintf(r.Community, sizeof r.Community, "public");
    }
    list.PrinterTable[n].ID = kEndMarkId;
    list.PrinterCount = n;
}

} // namespace qivor::testing
