#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qivor {

// Usage text, UTF-8; shown on standard output for --help and after every
// command-line error on standard error.
constexpr std::string_view kUsage =
    "使い方: QIVOR [-C フォルダ]\n"
    "        QIVOR [-C フォルダ] --collect LIST.csv [--range FIRST LAST [--community TEXT]]\n"
    "                            [--output FILE] [--parallel N]\n"
    "        QIVOR [-C フォルダ] --usage [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--json]\n"
    "                            [--output FILE]\n"
    "        QIVOR [-C フォルダ] --status [--json] [--output FILE]\n"
    "        QIVOR [-C フォルダ] --metrics [--output FILE]\n"
    "引数がなければプリンタ一覧のウィンドウを開きます。--collect は画面なしで動きます。\n"
    "\n"
    "  -C フォルダ          最初にこのフォルダへ移動します。QIVOR.ini、リストファイル、\n"
    "                       保存フォルダはそこを基準に探します (ウィンドウでも同じ)\n"
    "  --collect LIST.csv   リストのすべてのプリンタに問い合わせます。設定はカレント\n"
    "                       フォルダの QIVOR.ini から読みます。自動保存 (Auto_Save) か\n"
    "                       レポートメールがオンなら、結果を新しい QIVOR_<日時>.csv に\n"
    "                       保存します\n"
    "  --range FIRST LAST   リストの代わりにアドレス FIRST から LAST (例 192.168.1.1)\n"
    "                       を走査し、応答したプリンタをリストに残します\n"
    "  --community TEXT     --range で新しく見つけるアドレスのコミュニティ名 (既定 public)。\n"
    "                       v2c:名前 で SNMP v2c、v3:プロファイル名 で SNMP v3\n"
    "  --output FILE        結果のリストを FILE にも書きます (\"-\" は標準出力)。\n"
    "                       --usage、--status、--metrics では結果の書き先です (既定は\n"
    "                       標準出力)\n"
    "  --parallel N         N 台 (11 から 1024) のプリンタに同時に問い合わせます\n"
    "                       (広域取得)。要求は 1 秒に RequestRate 個まで。10 は\n"
    "                       10 台ずつの取得です。QIVOR.ini の Parallel に代わります\n"
    "  --usage              収集履歴から、期間中のプリンタごとの印刷枚数を出します\n"
    "                       (両日を含む。指定がなければ今月。--from だけなら今日まで、\n"
    "                       --to だけなら最初の収集から)\n"
    "  --status             収集履歴から、各プリンタの最新の状態と消耗品の残量を\n"
    "                       少ない順に出します\n"
    "  --json               --usage と --status の結果を CSV ではなく UTF-8 の JSON\n"
    "                       (プリンタの配列) で出します\n"
    "  --metrics            収集履歴の最新の収集を Prometheus のテキスト形式\n"
    "                       (OpenMetrics 互換、UTF-8) で出します\n"
    "  --help               この使い方を表示します\n"
    "  --version            バージョンを表示します\n"
    "\n"
    "終了ステータス: 0 完了 (応答のないプリンタを含む)、1 リストが読めない・有効な\n"
    "アドレスがない・フォルダに移動できない・収集履歴が読めない、2 コマンドラインの\n"
    "誤り、3 ファイルか収集履歴の書込み、またはメールの送信に失敗\n";

struct CollectOptions {
    std::string listPath;
    bool hasRange = false;
    uint32_t rangeFirst = 0; // first octet most significant
    uint32_t rangeLast = 0;
    // The community of the new candidates (CP932; "v2c:NAME", "v3:PROFILE").
    std::optional<std::string> rangeCommunity;
    std::optional<std::string> outputPath; // "-" is standard output
    std::optional<int32_t> parallel;       // --parallel: in place of the setting Parallel
};

// --usage and --status: reports from the history, written to outputPath or, by
// default, to standard output.
struct HistoryReportOptions {
    std::optional<std::string> from; // "YYYY-MM-DD", a day of the calendar
    std::optional<std::string> to;
    std::optional<std::string> outputPath; // "-" is standard output
    bool json = false;                     // --json: UTF-8 JSON instead of the CSV
};

enum class CommandMode {
    Window,  // no arguments but -C
    Collect, // --collect
    Usage,   // --usage
    Status,  // --status
    Metrics, // --metrics
    Help,    // --help anywhere
    Version, // --version anywhere (and no --help)
    Error,   // anything the command line does not take; error says what (UTF-8)
};

struct CommandLine {
    CommandMode mode = CommandMode::Window;
    CollectOptions collect;
    HistoryReportOptions report;
    // The folders of -C in the order given; each is relative to the one before.
    std::vector<std::string> directories;
    std::string error;
};

// Changes to each folder of -C in turn. On failure writes the folder and the
// system's text for the error to error (UTF-8 message in the console's
// character set) and gives false.
bool ChangeDirectories(const std::vector<std::string>& directories, std::FILE* error);

// Reads the arguments after the program name. --help and --version win over
// everything else, so that they are answered even on a faulty command line.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

} // namespace qivor
