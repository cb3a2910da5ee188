/*
 * Turns the program's arguments into an Invocation and runs one mode without a window against a
 * UdpEndpoint made for that run. ParseArguments takes --to and --port pairs first, then at most
 * one mode word followed by exactly its number of values. Each Run helper refuses empty or failing
 * texts before anything is sent, calls one exchange, prints results to out and messages to report,
 * and maps the outcome to exit status 0, 1 or 2. The toolkit-option helpers let main check our own
 * arguments and the display before QApplication starts.
 */
#include "ipsetup/window/command_line.h"

#include "ipsetup/window/setup_flows.h"

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>

namespace ipsetup {

namespace {

// A mode word with the exact number of values that must follow it.
struct ModeWord {
    const char* word;
    RunMode mode;
    std::size_t values;
};

// Also scanned by AsksForCommandLine, so any of these words anywhere selects the console.
constexpr ModeWord kModeWords[] = {
    {"--search", RunMode::Search, 0},
    {"--info", RunMode::Info, 1},
    {"--set", RunMode::Set, 4},
    {"--restart", RunMode::Restart, 4},
};

const ModeWord* FindMode(const std::string& word) {
    for (const ModeWord& mode : kModeWords)
        if (word == mode.word)
            return &mode;
    return nullptr;
}

bool IsDottedAddress(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// With at most five digits the value cannot overflow; "65536" parses and is refused by the range
// test, as is "0", and signs or spaces fail the digit test.
bool ParsePort(const std::string& text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Exactly 12 hex digits with no separators, stored upper case: "00a0b1c2d3e4" becomes
// "00A0B1C2D3E4".
bool ParseMac(const std::string& text, std::string& mac) {
    if (text.size() != 12)
        return false;
    mac.clear();
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        mac += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

// A failed result that holds only the message: ok stays false and the invocation keeps its
// defaults.
ParsedArguments Problem(std::string problem) {
    ParsedArguments parsed;
    parsed.problem = std::move(problem);
    return parsed;
}

// Three lines, in the order address, mask, gateway.
void PrintFields(std::ostream& out, const ServerAddresses& fields) {
    out << fields.address << '\n' << fields.mask << '\n' << fields.gateway << '\n' << std::flush;
}

// Stops a flow that must not send: empty field, failed check, conversion error.
bool Refuse(const AddressCheck& check, const std::function<void(const std::string&)>& report) {
    // Failed gets the fixed bad-address text; any other verdict gets the conversion message naming
    // the part. True means the caller must stop.
    if (check.verdict == CheckVerdict::Passed)
        return false;
    report(check.verdict == CheckVerdict::Failed ? std::string(text::kBadAddress)
                                                 : ConversionErrorMessage(check.badPart));
    return true;
}

// Each MAC is flushed as it arrives, so a reader of the pipe sees it before the search ends;
// finding nothing still exits 0, and only a socket error gives 1.
int RunSearch(UdpEndpoint& endpoint, const ExchangeHooks& hooks, std::ostream& out,
              const std::function<void(const std::string&)>& report) {
    const SearchResult result = SearchServers(endpoint, hooks, [&out](const std::string& mac) {
        out << mac << '\n' << std::flush;
    });
    if (!result.error.empty()) {
        report(result.error);
        return kExitNotDone;
    }
    return kExitDone;
}

int RunInfo(UdpEndpoint& endpoint, const Invocation& invocation, const ExchangeHooks& hooks,
            std::ostream& out, const std::function<void(const std::string&)>& report) {
    // No field callback is needed; the final fields are printed whatever the outcome, so the
    // output always has three lines.
    const ReadResult result = ReadServerSettings(endpoint, invocation.mac, hooks, {});
    PrintFields(out, result.fields);
    if (!result.error.empty()) {
        report(result.error);
        return kExitNotDone;
    }
    // Silence without a socket error still counts as not done.
    return result.replied ? kExitDone : kExitNotDone;
}

int RunSet(UdpEndpoint& endpoint, const Invocation& invocation, const ExchangeHooks& hooks,
           std::ostream& out, const std::function<void(const std::string&)>& report) {
    const ServerAddresses& typed = invocation.fields;
    // Tested before the texts are checked, so an empty field gets its own message.
    if (AnyFieldEmpty(typed)) {
        report(text::kSettingFieldEmpty);
        return kExitUsage;
    }
    // Texts that fail the check stop the run before anything is sent, with the same status as a
    // usage error.
    if (Refuse(CheckSettingTexts(typed), report))
        return kExitUsage;

    const WriteResult result = WriteServerSettings(endpoint, invocation.mac, typed, hooks);
    switch (result.outcome) {
    case WriteOutcome::NoReply:
        report(text::kTimedOut);
        return kExitNotDone;
    case WriteOutcome::Updated:
    case WriteOutcome::NotUpdated:
        // The reply's texts are printed when the result took them from the reply, else the typed
        // ones; Updated exits 0 and NotUpdated exits 1.
        PrintFields(out, result.fieldsFromReply ? result.reply : typed);
        report(result.outcome == WriteOutcome::Updated ? text::kUpdated : text::kNotUpdated);
        return result.outcome == WriteOutcome::Updated ? kExitDone : kExitNotDone;
    case WriteOutcome::Ended:
        // Nothing is printed or reported here.
        return kExitNotDone;
    case WriteOutcome::ConversionError:
        report(ConversionErrorMessage(result.badPart));
        return kExitUsage;
    case WriteOutcome::Failed:
        // Falls out of the switch to report the socket error.
        break;
    }
    report(result.error);
    return kExitNotDone;
}

int RunRestart(UdpEndpoint& endpoint, const Invocation& invocation, const ExchangeHooks& hooks,
               const std::function<void(const std::string&)>& report) {
    const ServerAddresses& shown = invocation.fields;
    if (AnyFieldEmpty(shown)) {
        report(text::kRestartFieldEmpty);
        return kExitUsage;
    }
    if (Refuse(CheckRestartTexts(shown), report))
        return kExitUsage;

    // No onSent is passed, since a console has no fields to empty.
    const RestartResult result = RestartServer(endpoint, invocation.mac, shown, hooks, {});
    if (result.outcome == RestartOutcome::ConversionError) {
        report(ConversionErrorMessage(result.badPart));
        return kExitUsage;
    }
    if (result.outcome == RestartOutcome::Failed) {
        report(result.error);
        return kExitNotDone;
    }
    return kExitDone;
}

} // namespace

bool AsksForCommandLine(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (FindMode(argument))
            return true;
    return false;
}

// Options are taken in pairs, i stepping by two, until the first mode word. Example: "--port 5001
// --info 00A0B1C2D3E4" reads the port at i=0, stops at i=2 on --info, and finds one value left, as
// --info needs.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    Invocation& invocation = parsed.invocation;
    bool haveTo = false;
    bool havePort = false;
    std::size_t i = 0;
    for (; i < arguments.size() && !FindMode(arguments[i]); i += 2) {
        const std::string& option = arguments[i];
        if (option != "--to" && option != "--port") {
            // Flagged so a caller can tell the argument may belong to the window toolkit.
            ParsedArguments unknown = Problem("不明な引数です: " + option);
            unknown.unknownArgument = true;
            return unknown;
        }
        // seen binds to the flag of this option, so only a repeat of the same option is refused.
        bool& seen = option == "--to" ? haveTo : havePort;
        if (seen)
            return Problem("オプションが重複しています: " + option);
        seen = true;
        // The option was the last argument.
        if (i + 1 >= arguments.size())
            return Problem("オプションの値がありません: " + option);
        const std::string& value = arguments[i + 1];
        if (option == "--to") {
            if (!IsDottedAddress(value))
                return Problem("--to にはドット区切りのIPv4アドレスを指定してください: " + value);
            invocation.endpoint.destination = value;
        } else if (!ParsePort(value, invocation.endpoint.port)) {
            return Problem("--port には 1 から 65535 の数を指定してください: " + value);
        }
    }
    // No mode word: window mode with whatever endpoint the options set.
    if (i == arguments.size()) {
        parsed.ok = true;
        return parsed;
    }

    // Never null here: the loop stopped before the end only because FindMode matched.
    const ModeWord& mode = *FindMode(arguments[i]);
    const std::size_t valuesLeft = arguments.size() - i - 1;
    if (valuesLeft != mode.values)
        return Problem(std::string(mode.word) + " の値の数が正しくありません。");
    // Catches a mode word standing where a value belongs: "--info --search" passes the count test
    // (one value for --info) and is refused here.
    for (std::size_t v = i + 1; v < arguments.size(); ++v)
        if (FindMode(arguments[v]))
            return Problem("モードは一つだけ指定してください: " + arguments[v]);
    invocation.mode = mode.mode;
    // Every mode with values starts with the MAC; --search has none.
    if (mode.values >= 1 && !ParseMac(arguments[i + 1], invocation.mac))
        return Problem("MACアドレスは16進数12桁で指定してください: " + arguments[i + 1]);
    if (mode.values == 4)
        invocation.fields = {arguments[i + 2], arguments[i + 3], arguments[i + 4]};
    parsed.ok = true;
    return parsed;
}

std::string UsageText() {
    return "使い方:\n"
           "  VOS_IP_Setup [--to ADDRESS] [--port N]\n"
           "  VOS_IP_Setup [--to ADDRESS] [--port N] --search\n"
           "  VOS_IP_Setup [--to ADDRESS] [--port N] --info MAC\n"
           "  VOS_IP_Setup [--to ADDRESS] [--port N] --set MAC IP MASK GATEWAY\n"
           "  VOS_IP_Setup [--to ADDRESS] [--port N] --restart MAC IP MASK GATEWAY\n"
           "\n"
           "モードがなければウィンドウを開きます。モードは画面なしで動きます:\n"
           "  --search        プリントサーバを探し、MACアドレスを一行ずつ表示します\n"
           "  --info MAC      プリントサーバのIPアドレス、サブネットマスク、ゲートウェイを\n"
           "                  表示します (MAC は16進数12桁)\n"
           "  --set MAC IP MASK GATEWAY\n"
           "                  新しいアドレスを設定します\n"
           "  --restart MAC IP MASK GATEWAY\n"
           "                  プリントサーバを再起動します\n"
           "オプション:\n"
           "  --to ADDRESS    送信先 (既定 255.255.255.255、例えば 192.168.1.255)\n"
           "  --port N        送信先のUDPポート (既定 5001)\n"
           "  --help          この使い方を表示します\n"
           "  --version       バージョンを表示します\n"
           "終了ステータス: 0 完了、1 応答がないか設定されなかった、2 使い方か入力の誤り\n";
}

// --help wins wherever it appears, so "--version --help" gives Help; --version counts only when no
// --help is present.
EarlyAnswer FindEarlyAnswer(const std::vector<std::string>& arguments) {
    EarlyAnswer answer = EarlyAnswer::None;
    for (const std::string& argument : arguments) {
        if (argument == "--help")
            return EarlyAnswer::Help;
        if (argument == "--version")
            answer = EarlyAnswer::Version;
    }
    return answer;
}

namespace {

// takesValue means the next argument is its value unless one is attached with "=".
struct ToolkitOption {
    const char* name; // without its leading dashes
    bool takesValue;
};

// What QGuiApplication and QApplication take out of the arguments, with one
// dash or two.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"display", true},
    {"geometry", true},        {"style", true},
    {"stylesheet", true},      {"session", true},
    {"title", true},           {"reverse", false},
    {"widgetcount", false},    {"nograb", false},
    {"dograb", false},         {"sync", false},
};

// Accepts "-style", "--style" and "-style=fusion"; plain words and unknown names give null.
const ToolkitOption* FindToolkitOption(const std::string& argument, bool& valueAttached) {
    // rfind with position 0 only matches at the start, so these are prefix tests.
    std::size_t dashes = argument.rfind("--", 0) == 0 ? 2 : argument.rfind("-", 0) == 0 ? 1 : 0;
    if (dashes == 0)
        return nullptr;
    std::string name = argument.substr(dashes);
    const std::size_t equals = name.find('=');
    valueAttached = equals != std::string::npos;
    if (valueAttached)
        name.resize(equals);
    for (const ToolkitOption& option : kToolkitOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

} // namespace

// Drops each toolkit option, and also the next argument when a value is expected but not attached.
// Example: "-style fusion --port 5001" leaves "--port 5001", in order.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& arguments) {
    std::vector<std::string> ours;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        bool valueAttached = false;
        const ToolkitOption* option = FindToolkitOption(arguments[i], valueAttached);
        if (option == nullptr) {
            ours.push_back(arguments[i]);
        } else if (option->takesValue && !valueAttached) {
            ++i;
        }
    }
    return ours;
}

// Any non-empty variable is enough; otherwise only a platform option, in any of its spellings,
// counts.
bool DisplayNamed(const char* qpaPlatform, const char* waylandDisplay, const char* display,
                  const std::vector<std::string>& arguments) {
    for (const char* value : {qpaPlatform, waylandDisplay, display})
        if (value != nullptr && *value != '\0')
            return true;
    for (const std::string& argument : arguments) {
        bool valueAttached = false;
        const ToolkitOption* option = FindToolkitOption(argument, valueAttached);
        if (option != nullptr && std::string(option->name) == "platform")
            return true;
    }
    return false;
}

std::string NoDisplayText() {
    return "画面 (ディスプレイ) が見つからないため、ウィンドウを開けません。\n"
           "画面のある環境で起動するか、次のコマンドラインのモードを使ってください: "
           "--search, --info, --set, --restart\n";
}

int RunCommandLine(const Invocation& invocation, std::ostream& out,
                   const std::function<void(const std::string&)>& report) {
    // One endpoint per run, built from the parsed destination and port.
    UdpEndpoint endpoint(invocation.endpoint);
    const ExchangeHooks hooks; // no cursor on a console
    switch (invocation.mode) {
    case RunMode::Search:
        return RunSearch(endpoint, hooks, out, report);
    case RunMode::Info:
        return RunInfo(endpoint, invocation, hooks, out, report);
    case RunMode::Set:
        return RunSet(endpoint, invocation, hooks, out, report);
    case RunMode::Restart:
        return RunRestart(endpoint, invocation, hooks, report);
    case RunMode::Window:
        break;
    }
    // Window mode cannot run here, so the usage is reported with status 2.
    report(UsageText());
    return kExitUsage;
}

} // namespace ipsetup
