#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zorp {

// Longest word kept from a console answer.
inline constexpr std::size_t kMaxWordLength = 127;

// The console as the converter sees it: text out, answers and key presses in.
class Console {
  public:
    virtual ~Console() = default;
    // Our own text, UTF-8 in the source, shown in the user's character set.
    virtual void Print(std::string_view utf8) = 0;
    // Bytes shown as they are, such as file names given on the command line.
    virtual void PrintBytes(std::string_view bytes) = 0;
    // One key press, without echo and without waiting for the end of a line.
    virtual void WaitKey() = 0;
    // The first character of the next answer line (-1 when input has ended); the rest of that
    // line is dropped.
    virtual int ReadChar() = 0;
    // The next run of non-blank characters, at most kMaxWordLength of them; empty at the end.
    virtual std::string ReadWord() = 0;
};

// Prints a message with one "%s" replaced by bytes shown as they are.
void PrintWithName(Console& console, std::string_view utf8Format, std::string_view name);

// UTF-8 text in the given character set; characters it lacks become "?".
std::string ConvertFromUtf8(std::string_view utf8, const char* codeset);

// The process's own console: standard output and standard input, in the locale's character set.
class TerminalConsole final : public Console {
  public:
    TerminalConsole();
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void Print(std::string_view utf8) override;
    void PrintBytes(std::string_view bytes) override;
    void WaitKey() override;
    int ReadChar() override;
    std::string ReadWord() override;

  private:
    int NextByte();

    std::string m_codeset; // empty when UTF-8 is shown as it is
};

} // namespace zorp
