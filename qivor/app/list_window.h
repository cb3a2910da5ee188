#pragma once

namespace qivor {

// What a collection and the editing and file commands need of the window around
// the list. Called on the GUI thread by the commands, and by a collection from
// its own thread once its queries have ended (never while they write records).
// The window implements it with Qt, the command line without a window.
class ListWindow {
  public:
    virtual ~ListWindow() = default;
    // Rebuilds the rows from the table; also sets PrinterCount to the rows shown.
    virtual void FillList() = 0;
    // Names the list file in the window title.
    virtual void SetListTitle(const char* path) = 0;
};

} // namespace qivor
