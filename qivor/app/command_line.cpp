/*
 * Turns the program's arguments into a CommandLine and carries out its -C folder changes.
 * ParseCommandLine first answers --help or --version, then reads the arguments left to right,
 * taking option values from the following arguments, and finally checks the combinations and picks
 * the mode. Any error returns at once through Fail, with only the message kept.
 */
#include "qivor/app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qivor/acquisition/range_scan.h"
#include "qivor/history/usage.h"
#include "qivor/model/printer_table.h"
#include "qivor/model/text_encoding.h"
#include "qivor/settings/settings.h"

namespace qivor {

namespace {

// Exactly two dashes and at least one more character: "-", "--" and "-C" are not option-like, so
// "--output -" takes "-" as its value.
bool IsOptionLike(std::string_view arg) {
    return arg.size() > 2 && arg.substr(0, 2) == "--";
}

// A fresh CommandLine, so nothing parsed before the error leaks into the result.
CommandLine Fail(std::string message) {
    CommandLine line;
    line.mode = CommandMode::Error;
    line.error = std::move(message);
    return line;
}

} // namespace

// Stops at the first folder that fails; the folders changed to before it stay in effect.
bool ChangeDirectories(const std::vector<std::string>& directories, std::FILE* error) {
    for (const std::string& folder : directories) {
        if (chdir(folder.c_str()) != 0) {
            // Saved before Utf8ToConsole and fprintf run, since either may overwrite errno.
            int number = errno;
            std::string message = Utf8ToConsole("QIVOR: フォルダに移動できません (-C)");
            std::fprintf(error, "%s\n  %s: %s\n", message.c_str(), folder.c_str(),
                         std::strerror(number));
            return false;
        }
    }
    return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // Help is searched over all arguments before Version, so "--version --help" gives Help, and
    // neither looks at the other arguments.
    for (CommandMode asked : {CommandMode::Help, CommandMode::Version}) {
        for (const std::string& arg : args) {
            if (arg == (asked == CommandMode::Help ? "--help" : "--version")) {
                line.mode = asked;
                return line;
            }
        }
    }
    bool collect = false;
    bool range = false;
    bool output = false;
    bool usage = false;
    bool status = false;
    bool metrics = false;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The values an option takes: the next arguments, unless they are options.
        auto value = [&](size_t k) -> const std::string* {
            if (i + k >= args.size() || IsOptionLike(args[i + k])) {
                return nullptr;
            }
            return &args[i + k];
        };
        if (arg == "-C") {
            // Not value(1): a folder may well be named like an option.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return Fail("-C にはフォルダ名が必要です");
            }
            line.directories.push_back(args[i + 1]);
            i += 1;
        } else if (arg == "--collect" || arg == "--output") {
            bool& seen = arg == "--collect" ? collect : output;
            if (seen) {
                return Fail("オプション " + arg + " が二度指定されています");
            }
            seen = true;
            const std::string* file = value(1);
            if (file == nullptr || file->empty()) {
                return Fail("オプション " + arg + " にはファイル名が必要です");
            }
            (arg == "--collect" ? line.collect.listPath : line.collect.outputPath.emplace()) =
                *file;
            i += 1;
        } else if (arg == "--usage" || arg == "--status" || arg == "--metrics" || arg == "--json") {
            bool& seen = arg == "--usage"    ? usage
                         : arg == "--status" ? status
                         : arg == "--json"   ? json
                                             : metrics;
            if (seen) {
                return Fail("オプション " + arg + " が二度指定されています");
            }
            seen = true;
        } else if (arg == "--from" || arg == "--to") {
            // The day text is kept as given once ParseDay accepts it.
            std::optional<std::string>& day = arg == "--from" ? line.report.from : line.report.to;
            if (day) {
                return Fail("オプション " + arg + " が二度指定されています");
            }
            const std::string* text = value(1);
            if (text == nullptr || !ParseDay(*text)) {
                return Fail("オプション " + arg + " には日付 YYYY-MM-DD が必要です");
            }
            day = *text;
            i += 1;
        } else if (arg == "--parallel") {
            if (line.collect.parallel) {
                return Fail("オプション --parallel が二度指定されています");
            }
            const std::string* text = value(1);
            // A missing value and an unparsable one give the same message, with the rejected text
            // appended when there was one.
            std::optional<int32_t> parallel = text ? ParseParallel(*text) : std::nullopt;
            if (!parallel) {
                return Fail("--parallel には 10 (10 台ずつの取得) か 11 から 1024 "
                            "(同時に問い合わせる台数) が必要です" +
                            (text ? ": " + *text : std::string()));
            }
            line.collect.parallel = parallel;
            i += 1;
        } else if (arg == "--community") {
            if (line.collect.rangeCommunity) {
                return Fail("オプション --community が二度指定されています");
            }
            const std::string* text = value(1);
            if (text == nullptr) {
                return Fail("オプション --community にはコミュニティ名が必要です");
            }
            // Typed in the terminal's UTF-8; the list keeps CP932.
            std::string community;
            // Only an exact conversion is accepted, so a name with characters CP932 lacks is
            // refused rather than altered.
            if (!Utf8ToCp932Exact(*text, community)) {
                return Fail("コミュニティ名をシフトJISにできません: " + *text);
            }
            if (std::optional<std::string_view> refusal = CheckCandidateCommunity(community)) {
                return Fail(std::string(*refusal));
            }
            line.collect.rangeCommunity = community;
            i += 1;
        } else if (arg == "--range") {
            if (range) {
                return Fail("オプション --range が二度指定されています");
            }
            range = true;
            const std::string* first = value(1);
            // The second address is looked up only when the first exists; "--range a --to" fails
            // here because value(2) is an option.
            const std::string* last = first ? value(2) : nullptr;
            if (first == nullptr || last == nullptr) {
                return Fail("--range には二つのアドレス FIRST と LAST が必要です");
            }
            std::optional<uint32_t> from = ParseDottedAddress(*first);
            std::optional<uint32_t> to = ParseDottedAddress(*last);
            if (!from || !to) {
                // Names the first address that failed to parse, the first one when both did.
                return Fail("IPv4アドレスではありません: " + (from ? *last : *first));
            }
            line.collect.hasRange = true;
            line.collect.rangeFirst = *from;
            line.collect.rangeLast = *to;
            // Skips both addresses.
            i += 2;
        } else {
            return Fail("不明な引数です: " + arg);
        }
    }
    // At most one of the four modes; --json, --from, --to and --range are checked separately
    // below.
    if ((collect ? 1 : 0) + (usage ? 1 : 0) + (status ? 1 : 0) + (metrics ? 1 : 0) > 1) {
        return Fail("--collect、--usage、--status、--metrics は一緒に指定できません");
    }
    if (json && !usage && !status) {
        return Fail("--json は --usage か --status と一緒に指定してください");
    }
    line.report.json = json;
    if ((line.report.from || line.report.to) && !usage) {
        return Fail("--from と --to は --usage と一緒に指定してください");
    }
    // The two days are compared as text.
    if (line.report.from && line.report.to && *line.report.from > *line.report.to) {
        return Fail("--from の日付 " + *line.report.from + " が --to の日付 " + *line.report.to +
                    " より後です");
    }
    if (line.collect.parallel && !collect) {
        return Fail("--parallel は --collect と一緒に指定してください");
    }
    if (line.collect.rangeCommunity && !range) {
        return Fail("--community は --range と一緒に指定してください");
    }
    // A report mode takes over the output path, leaving CollectOptions without one. With --range
    // present this branch is skipped, and the missing --collect is refused below; for example,
    // "--usage --range A B" ends in the --range message.
    if ((usage || status || metrics) && !range) {
        line.report.outputPath = line.collect.outputPath;
        line.collect.outputPath.reset();
        line.mode = usage    ? CommandMode::Usage
                    : status ? CommandMode::Status
                             : CommandMode::Metrics;
        return line;
    }
    if (!collect) {
        if (!range && !output) {
            // Only -C may remain here, since --parallel and --community without their partners
            // were refused above.
            return line; // the window, perhaps in another folder
        }
        return Fail(range ? "--range は --collect と一緒に指定してください"
                          : "--output は --collect と一緒に指定してください");
    }
    line.mode = CommandMode::Collect;
    return line;
}

} // namespace qivor
