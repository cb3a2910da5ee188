/*
 * Tests the terminal user interface and the terminal progress line, each writing to temporary
 * files that stand in for the streams. Without a terminal, questions are answered with the first
 * button and the answer is echoed. With one, typed lines are read until an answer fits.
 * TerminalProgress redraws one line while a run goes on and clears it when CloseByRun ends
 * ShowModal.
 */
#include "qivor/app/terminal.h"

#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace qivor {
namespace {

// A stream backed by a temporary file, read back whole.
struct Stream {
    std::FILE* file = std::tmpfile();
    ~Stream() { std::fclose(file); }
    // Flushes before rewinding, so everything written through the FILE is read back.
    std::string Text() {
        std::fflush(file);
        std::string text;
        std::rewind(file);
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }
    void Feed(const std::string& text) {
        std::fputs(text.c_str(), file);
        // Rewinds after writing, so the interface reads the fed lines from the start.
        std::rewind(file);
    }
};

TEST(TerminalUserInterface, WithoutATerminalQuestionsAreAnsweredAndTheAnswerShown) {
    Stream input, error;
    TerminalUserInterface ui(input.file, error.file, false);
    EXPECT_EQ(ui.ShowMessage("a\nb", "QIVOR", MessageIcon::Warning, MessageButtons::OK),
              MessageResult::OK);
    EXPECT_EQ(
        ui.ShowMessage("続けますか。", "QIVOR", MessageIcon::Warning, MessageButtons::OKCancel),
        MessageResult::OK);
    EXPECT_EQ(ui.ShowMessage("q", "QIVOR", MessageIcon::Question, MessageButtons::YesNo),
              MessageResult::Yes);
    // An OK-only message prints no button line. OKCancel and YesNo each print their choices
    // followed by the answer taken.
    EXPECT_EQ(error.Text(), "a\nb\n続けますか。\n[OK/Cancel] OK\nq\n[Yes/No] Yes\n");
    EXPECT_FALSE(ui.ChooseFile({}).has_value());
}

TEST(TerminalUserInterface, OnATerminalTheUserAnswers) {
    Stream input, error;
    input.Feed("maybe\ncancel\nY\n");
    TerminalUserInterface ui(input.file, error.file, true);
    EXPECT_EQ(ui.ShowMessage("q1", "QIVOR", MessageIcon::Warning, MessageButtons::OKCancel),
              MessageResult::Cancel);
    EXPECT_EQ(ui.ShowMessage("q2", "QIVOR", MessageIcon::Question, MessageButtons::YesNo),
              MessageResult::Yes);
    // End of input takes the cautious answer.
    EXPECT_EQ(ui.ShowMessage("q3", "QIVOR", MessageIcon::Question, MessageButtons::YesNo),
              MessageResult::No);
    // "maybe" fits no button, so the OKCancel choices are printed again. "cancel" gives Cancel and
    // "Y" gives Yes. At end of input a newline is written after the last prompt.
    EXPECT_EQ(error.Text(), "q1\n[OK/Cancel] [OK/Cancel] q2\n[Yes/No] q3\n[Yes/No] \n");
}

TEST(TerminalProgress, DrawsOneLineInPlaceUntilTheRunCloses) {
    Stream error;
    TerminalProgress progress(error.file, true);
    AcquisitionRunState run;
    run.TargetCount = 4;
    run.DoneCount = 0;
    run.CancelState = CancelStep::Running;
    // The sleeps give the progress loop time to draw both the 1/4 and the 4/4 state before the run
    // is marked over and CloseByRun is called.
    std::thread runner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        run.DoneCount = 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        run.CancelState = CancelStep::Over;
        progress.CloseByRun();
    });
    EXPECT_EQ(progress.ShowModal(run, kStatusQuerying, true), ProgressClose::ByRun);
    runner.join();
    std::string text = error.Text();
    // With no query done, the first line already reads 1/4. Each draw starts with a carriage
    // return and ends with ESC [K, which erases the rest of the line.
    EXPECT_EQ(text.rfind("\r情報取得中 1/4\033[K", 0), 0u) << text;
    EXPECT_NE(text.find("\r情報取得中 4/4\033[K"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Closing leaves a carriage return and an erase, so the line is cleared without a newline.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

TEST(TerminalProgress, ShowsNothingWhenNotATerminal) {
    Stream error;
    TerminalProgress progress(error.file, false);
    AcquisitionRunState run;
    // With no terminal nothing is drawn, and a run already over ends ShowModal at once.
    run.CancelState = CancelStep::Over; // already over: closes at once
    EXPECT_EQ(progress.ShowModal(run, kStatusQuerying, true), ProgressClose::ByRun);
    EXPECT_EQ(error.Text(), "");
}

} // namespace
} // namespace qivor
