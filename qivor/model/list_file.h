#pragma once

#include <string>
#include <string_view>

#include "qivor/model/clock.h"
#include "qivor/model/printer_table.h"
#include "qivor/model/user_interface.h"

namespace qivor {

// The header line of every list file, without its line end.
constexpr std::string_view kListFileHeader =
    "Comment,IP Address,Community Name,Printer Model,Count,System Name,System Location,"
    "System Contact,System Descr";

// Shown, followed by the error number, when a list file cannot be opened.
constexpr std::string_view kListOpenErrorText = "ファイルオープンエラー\nError Code = ";

// Shown, followed by the error number, when a list file cannot be written.
constexpr std::string_view kListWriteErrorText = "ファイル書込みできません\nError Code = ";

// The file type a file dialog offers for a CSV file: a list, or a report saved from the window.
inline const FileFilter kCsvFileFilter{"CSVファイル(*.csv)", {"*.csv"}};

// Writes every live record to the CSV file at path (CP932 bytes, CR LF). Every
// text column is quoted with its quotes doubled, and a bare column (address,
// community, count) is quoted the same way when it holds a quote, a comma or a
// line break, so the file reads back as it was written. A regular file is
// replaced whole through a new file in its folder (a failed write leaves the
// previous file as it was); a symbolic link is followed; a device, FIFO or socket
// is written in place. On success clears ListModified; on failure shows the write
// error with its error number and leaves everything unchanged. Gives true on
// success.
bool WriteListFile(PrinterList& list, UserInterface& ui, const char* path);

// The whole list as WriteListFile writes it: the header line and one line per
// live record.
std::string ListFileContents(const PrinterList& list);

// Reads the CSV file at path into the table, which the caller has cleared. True
// when the file was read to its end or up to the 1023-record limit; false on an
// open or read error (PrinterCount 0) or a faulty line (the records before it and
// the faulty one stay). A record longer than any the writer can make is a faulty
// line. Files from older writers, whose quotes inside a quoted text were not
// doubled, read as they always have. A pipe or FIFO is read to its end, waiting
// for its writer. Messages go through ui.
//
// A file with bytes outside ASCII that is valid UTF-8 throughout (with or without
// a byte-order mark), as a Linux editor saves it, is read as UTF-8 and its text
// converted to CP932; a character without a CP932 form makes its line faulty
// (the message names the line). encoding, when given, tells how the file was read.
enum class ListFileEncoding { Cp932, Utf8 };
bool ReadListFile(PrinterList& list, UserInterface& ui, const char* path,
                  ListFileEncoding* encoding = nullptr);

// Sets AutoSaveFile to saveFolder + "/QIVOR_" + the local date and time when as 14
// digits + ".csv" and gives true. When the name would pass 259 characters nothing is cut
// into another folder: the write error is shown with the error number of a name
// too long, AutoSaveFile is emptied and false is given; the caller then writes
// nothing.
bool MakeAutoSaveFileName(PrinterList& list, UserInterface& ui, const char* saveFolder,
                          const LocalTime& when);

// The automatic file of a collection: the name as MakeAutoSaveFileName makes it,
// and the file created at once, exclusively. A file of that name already there
// (another collection of the same second) is never replaced: the name gets a
// suffix ("QIVOR_20261215090000-2.csv"). AutoSaveFile names the file created.
// On failure the write error is shown with its error number, AutoSaveFile is
// emptied and false given.
bool CreateAutoSaveFile(PrinterList& list, UserInterface& ui, const char* saveFolder,
                        const LocalTime& when);

} // namespace qivor
