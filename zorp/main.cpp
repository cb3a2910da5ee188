#include "zorp/console.h"
#include "zorp/driver.h"

#include <csignal>
#include <string>
#include <vector>

namespace {

constexpr char kHelp[] =
    "使い方: zorp fontfile [drive] [-d] [-c] [-e2|-e3|-e6] [-7]\n"
    "外字フォントファイル fontfile (WIN、KORVELT FONT、Windows、ホスト、レコードの各形式を\n"
    "自動で判別) を読み、カレントフォルダに KORVELT FONT ファイル fnt.fnt (-7 では\n"
    "m57fnt.fnt) を書きます。続けて、利用者のシフトJISコードの一覧から変換テーブルを\n"
    "付け加えられます。質問には標準入力から答えます。\n"
    "\n"
    "  fontfile      最初の引数は、どんな形でも入力ファイル名です\n"
    "  drive         二番目の引数の二文字目が \":\" のとき (A: など)、その文字を\n"
    "                そのまま出力ファイル名の前に付けます。Linux にドライブは\n"
    "                ないため、A: ではカレントフォルダに A:fnt.fnt という名前の\n"
    "                ファイルができます\n"
    "  -d            書き込む外字をコンソールに表示します\n"
    "  -c            -d の表示のあとでキー入力を待ちません\n"
    "  -e2 -e3 -e6   外字の大きさ: 24、32、64 ドット (既定は 24)\n"
    "  -7            バリエーション5: m57fnt.fnt に書き、変換テーブルの質問をしません\n"
    "  -? ?          短い使い方を表示します\n"
    "  --help        この使い方を表示します\n"
    "  --version     バージョンを表示します\n"
    "\n"
    "終了ステータス: 0 完了、1 エラー、使い方の表示、上書きの取り止め\n";

} // namespace

int main(int argc, char** argv) {
    // A file size limit makes a write fail with its message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    zorp::TerminalConsole console;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Answered before the banner: the input name is the first argument whatever
    // it looks like, but no one converts a font named "--help".
    for (const char* asked : {"--help", "--version"}) {
        for (const std::string& arg : args) {
            if (arg == asked) {
                console.Print(arg == "--help" ? kHelp : "zorp " TOOLS_VERSION "\n");
                return 0;
            }
        }
    }
    return zorp::RunZorp(args, console);
}
