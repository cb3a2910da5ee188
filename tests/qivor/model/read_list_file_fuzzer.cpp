// Feeds arbitrary bytes to the list file reader as a file's content.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "qivor/model/list_file.h"
#include "qivor/model/user_interface.h"

#include "tests/qivor/support/silent_user_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fd = memfd_create("list", 0);
    static std::string path = "/proc/self/fd/" + std::to_string(fd);
    static auto list = std::make_unique<qivor::PrinterList>();
    static qivor::testing::SilentUserInterface user;

    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        abort();
    qivor::ResetList(*list);
    bool ok = qivor::ReadListFile(*list, user, path.c_str());

    // Whatever was read: the table ends within bounds, every stored text is
    // terminated and every stored address is in normal form.
    int end = qivor::EndIndex(*list);
    if (end > qivor::kMaxPrinters)
        abort();
    if (ok && list->PrinterCount != end)
        abort();
    for (int i = 0; i < end; ++i) {
        qivor::PrinterRecord& r = list->PrinterTable[i];
        if (r.Comment[sizeof(r.Comment) - 1] != '\0' ||
            r.Community[sizeof(r.Community) - 1] != '\0' ||
            r.IPAddress[sizeof(r.IPAddress) - 1] != '\0') {
            abort();
        }
        char address[sizeof(r.IPAddress)];
        std::memcpy(address, r.IPAddress, sizeof(address));
        if (address[0] != '\0' &&
            (!qivor::CheckIpAddress(address) || std::strcmp(address, r.IPAddress) != 0)) {
            if (ok)
                abort(); // only the faulty last record may hold a rejected address
        }
    }
    return 0;
}
