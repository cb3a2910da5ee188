/*
 * Gives the program a user interface and a progress display on plain stdio streams. ShowMessage
 * prints the message in the console's character set. For a two-answer question it either prints
 * the prompt with the first answer, when not interactive, or reads lines until one matches an
 * answer. At end of input it takes the second answer. TerminalProgress::ShowModal redraws a status
 * line under a mutex until CloseByRun, called from another thread, sets the close flag or the
 * run's cancel step reaches Over. The flag is cleared on the way out, so the same object can be
 * shown again.
 */
#include "qivor/app/terminal.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

// A prompt word and the result returned when the user's answer matches it.
struct Choice {
    std::string_view word;
    MessageResult result;
};

// The two answers of a question, the first being the one taken without a terminal.
bool QuestionChoices(MessageButtons buttons, Choice& first, Choice& second) {
    // YesNoCancel offers only Yes and No here, so Cancel cannot be chosen on a terminal. OK alone
    // returns false and leaves both choices untouched, which ShowMessage takes to mean there is
    // nothing to ask.
    switch (buttons) {
    case MessageButtons::OKCancel:
        first = {"OK", MessageResult::OK};
        second = {"Cancel", MessageResult::Cancel};
        return true;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        first = {"Yes", MessageResult::Yes};
        second = {"No", MessageResult::No};
        return true;
    case MessageButtons::RetryCancel:
        first = {"Retry", MessageResult::Retry};
        second = {"Cancel", MessageResult::Cancel};
        return true;
    case MessageButtons::OK:
        break;
    }
    return false;
}

// Each byte goes through unsigned char, so bytes above 127 never reach tolower as negative values.
std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// An answer matches when it is a non-empty prefix of the lowered word: "y" and "yes" pick Yes,
// while an empty line and "yess" match nothing.
bool Matches(const std::string& answer, std::string_view word) {
    std::string full = Lower(std::string(word));
    return !answer.empty() && full.compare(0, answer.size(), answer) == 0;
}

} // namespace

MessageResult TerminalUserInterface::ShowMessage(std::string_view text, std::string_view,
                                                 MessageIcon, MessageButtons buttons) {
    // The caption and icon are not shown on a terminal.
    std::string shown = Utf8ToConsole(text);
    std::fprintf(m_error, "%s\n", shown.c_str());
    Choice first{};
    Choice second{};
    if (!QuestionChoices(buttons, first, second)) {
        // Flushed so the message is out before the caller goes on.
        std::fflush(m_error);
        return MessageResult::OK;
    }
    std::string prompt("[");
    prompt.append(first.word).append("/").append(second.word).append("] ");
    if (!m_interactive) {
        // Prints, for example, "[Yes/No] Yes", so a log records the answer that was taken.
        std::fprintf(m_error, "%s%s\n", prompt.c_str(), std::string(first.word).c_str());
        std::fflush(m_error);
        return first.result;
    }
    // A line that matches neither word asks again.
    for (;;) {
        std::fputs(prompt.c_str(), m_error);
        std::fflush(m_error);
        char buffer[64];
        if (std::fgets(buffer, sizeof buffer, m_input) == nullptr) {
            // Ends the prompt's line, since the user typed no newline.
            std::fputc('\n', m_error);
            return second.result; // end of input: the cautious answer
        }
        std::string answer = buffer;
        // Strips the newline and any trailing blanks or carriage return, so "Yes\r\n" still
        // matches.
        while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back()))) {
            answer.pop_back();
        }
        answer = Lower(answer);
        if (Matches(answer, first.word)) {
            return first.result;
        }
        if (Matches(answer, second.word)) {
            return second.result;
        }
    }
}

// "%.*s" prints exactly path.size() bytes, because a string_view need not end in a NUL.
void TerminalUserInterface::ShowFailedPath(std::string_view path, int error) {
    // The path is the file system's own bytes and strerror already speaks the
    // locale's character set: neither is converted.
    std::fprintf(m_error, "  %.*s: %s\n", static_cast<int>(path.size()), path.data(),
                 std::strerror(error));
    std::fflush(m_error);
}

std::optional<std::string> TerminalUserInterface::ChooseFile(const FileDialogRequest&) {
    return std::nullopt; // the command line names its files itself
}

// The label is converted once, before the loop. cancelButton is ignored because this display has
// no button.
ProgressClose TerminalProgress::ShowModal(const AcquisitionRunState& run, std::string_view status,
                                          bool) {
    std::string label = Utf8ToConsole(status);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // "\r" returns to the start of the line and "\033[K" erases the rest, so a shorter counter
        // leaves no old characters behind.
        if (m_showLine) {
            std::string counter = CounterText(run.DoneCount, run.TargetCount);
            std::fprintf(m_error, "\r%s %s\033[K", label.c_str(), counter.c_str());
            std::fflush(m_error);
        }
        // Checked while holding the mutex. CloseByRun cannot set the flag between this check and
        // the wait, because it needs the lock that wait_for releases.
        if (m_closeRequested || run.CancelState.load() == CancelStep::Over) {
            break;
        }
        // Cancellation does not notify, so the 100 ms timeout both redraws the counter about ten
        // times a second and notices CancelStep::Over. A spurious wake-up only redraws.
        m_closed.wait_for(lock, std::chrono::milliseconds(100));
    }
    // Cleared so that a later ShowModal does not return at once.
    m_closeRequested = false;
    if (m_showLine) {
        std::fputs("\r\033[K", m_error);
        std::fflush(m_error);
    }
    return ProgressClose::ByRun;
}

void TerminalProgress::CloseByRun() {
    // Set under the mutex ShowModal waits with, so the notification cannot be lost.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closeRequested = true;
    m_closed.notify_all();
}

} // namespace qivor
