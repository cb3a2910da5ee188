#include "qivor/app/command_line.h"

#include "qivor/model/printer_table.h"

namespace qivor {

namespace {

bool IsOptionLike(std::string_view arg) {
    return arg.size() > 2 && arg.substr(0, 2) == "--";
}

CommandLine Fail(std::string message) {
    CommandLine line;
    line.mode = CommandMode::Error;
    line.error = std::move(message);
    return line;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    if (args.empty()) {
        return line;
    }
    bool collect = false;
    bool range = false;
    bool output = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The values an option takes: the next arguments, unless they are options.
        auto value = [&](size_t k) -> const std::string* {
            if (i + k >= args.size() || IsOptionLike(args[i + k])) {
                return nullptr;
            }
            return &args[i + k];
        };
        if (arg == "--collect" || arg == "--output") {
            bool& seen = arg == "--collect" ? collect : output;
            if (seen) {
                return Fail("option " + arg + " given twice");
            }
            seen = true;
            const std::string* file = value(1);
            if (file == nullptr || file->empty()) {
                return Fail("option " + arg + " needs a file name");
            }
            (arg == "--collect" ? line.collect.listPath : line.collect.outputPath.emplace()) =
                *file;
            i += 1;
        } else if (arg == "--range") {
            if (range) {
                return Fail("option --range given twice");
            }
            range = true;
            const std::string* first = value(1);
            const std::string* last = first ? value(2) : nullptr;
            if (first == nullptr || last == nullptr) {
                return Fail("option --range needs two addresses, FIRST and LAST");
            }
            std::optional<uint32_t> from = ParseDottedAddress(*first);
            std::optional<uint32_t> to = ParseDottedAddress(*last);
            if (!from || !to) {
                return Fail("not an IPv4 address: " + (from ? *last : *first));
            }
            line.collect.hasRange = true;
            line.collect.rangeFirst = *from;
            line.collect.rangeLast = *to;
            i += 2;
        } else {
            return Fail("unknown argument: " + arg);
        }
    }
    if (!collect) {
        return Fail(range ? "--range needs --collect" : "--output needs --collect");
    }
    line.mode = CommandMode::Collect;
    return line;
}

} // namespace qivor
