// Builds a printer table from arbitrary bytes, writes it as a list file and reads
// it back: every comment, address and community name must come back as it was.
//
// Input: fields separated by NUL bytes, nine to a record in the order of the
// file's columns. The address field's first four bytes are the four numbers of
// the address (an address the check refuses is left empty); every other field is
// its bytes, cut to the field's capacity.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/user_interface.h"

#include "tests/qivor/support/silent_user_interface.h"

namespace {

template <std::size_t N> void Fill(char (&field)[N], std::string_view bytes) {
    qivor::CopyText(field, bytes.substr(0, N - 1));
}

void FillAddress(char (&field)[20], std::string_view bytes) {
    field[0] = '\0';
    if (bytes.size() < 4)
        return;
    auto octet = [&bytes](int i) { return static_cast<unsigned char>(bytes[i]); };
    std::snprintf(field, sizeof field, "%u.%u.%u.%u", octet(0), octet(1), octet(2), octet(3));
    if (!qivor::CheckIpAddress(field))
        field[0] = '\0';
}

// Zero-fills records 0 to last; clearing the whole 7.6 MB table each run would
// make the target slow.
void ClearRecords(qivor::PrinterList& list, int last) {
    std::memset(list.PrinterTable, 0,
                sizeof(qivor::PrinterRecord) * static_cast<std::size_t>(last + 1));
}

int BuildTable(qivor::PrinterList& list, std::string_view input) {
    int count = 0;
    std::size_t pos = 0;
    while (pos < input.size() && count < qivor::kMaxPrinters) {
        std::string_view fields[9];
        for (std::string_view& field : fields) {
            std::size_t end = std::min(input.find('\0', pos), input.size());
            field = input.substr(std::min(pos, input.size()), end - std::min(pos, input.size()));
            pos = end + 1;
        }
        qivor::PrinterRecord& r = list.PrinterTable[count];
        std::memset(&r, 0, sizeof r);
        r.ID = count + 1;
        Fill(r.Comment, fields[0]);
        FillAddress(r.IPAddress, fields[1]);
        Fill(r.Community, fields[2]);
        Fill(r.Model, fields[3]);
        Fill(r.Count, fields[4]);
        Fill(r.SysName, fields[5]);
        Fill(r.SysLocation, fields[6]);
        Fill(r.SysContact, fields[7]);
        Fill(r.SysDescr, fields[8]);
        ++count;
    }
    std::memset(&list.PrinterTable[count], 0, sizeof(qivor::PrinterRecord));
    list.PrinterTable[count].ID = qivor::kEndMarkId;
    list.PrinterCount = count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fd = memfd_create("round-trip", 0);
    static std::string path = "/proc/self/fd/" + std::to_string(fd);
    static auto written = std::make_unique<qivor::PrinterList>();
    static auto read = std::make_unique<qivor::PrinterList>();

    int count = BuildTable(*written, std::string_view(reinterpret_cast<const char*>(data), size));
    std::string file = qivor::ListFileContents(*written);
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        abort();

    qivor::testing::SilentUserInterface user;
    ClearRecords(*read, std::min(count + 1, qivor::kMaxPrinters));
    if (!qivor::ReadListFile(*read, user, path.c_str()) || user.messages != 0 ||
        read->PrinterCount != count)
        abort();
    for (int i = 0; i < count; ++i) {
        const qivor::PrinterRecord& a = written->PrinterTable[i];
        const qivor::PrinterRecord& b = read->PrinterTable[i];
        if (b.ID != i + 1 || std::strcmp(a.Comment, b.Comment) != 0 ||
            std::strcmp(a.IPAddress, b.IPAddress) != 0 ||
            std::strcmp(a.Community, b.Community) != 0)
            abort();
    }
    return 0;
}
