// The printer list in the real main window (offscreen or on the named platform) over 1023 records
// with every field at its capacity: rebuilding the rows with the model's reset (FillList), one
// column click (sort in place, rebuild, mark), each followed by the repaint it causes, beside
// reading the same list from its file; a keystroke in the search field above the list.
//   list_view_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   list_view_benchmark --show-full-list   shows the full list once and ends (peak memory)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "qivor/app/list_filter.h"
#include "qivor/app/list_view.h"
#include "qivor/app/program_state.h"
#include "qivor/model/list_file.h"
#include "qivor/snmp/snmp_client.h"
#include "qivor/ui/main_frame.h"
#include "qivor/ui/printer_list_model.h"
#include "tests/qivor/support/full_list.h"
#include "tests/qivor/support/silent_user_interface.h"

namespace {

using namespace qivor;

// Never asked: nothing is queried here.
class NoClient : public SnmpClient {
  public:
    SnmpReply Get(const SnmpRequest&) override { return {}; }
};

struct Window {
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    testing::SilentUserInterface user;
    NoClient client;
    std::unique_ptr<ui::MainFrame> frame;

    Window() {
        frame = std::make_unique<ui::MainFrame>(*state, user, client);
        testing::FillFullTable(state->list);
        frame->show();
        frame->FillList();
        QApplication::processEvents();
    }
    ~Window() { state->list.ListModified = false; }
};

void Repaint(ui::MainFrame& frame) {
    frame.ListView()->viewport()->repaint();
    QApplication::processEvents();
}

void BM_ReadListFile(benchmark::State& st) {
    auto list = std::make_unique<PrinterList>();
    testing::FillFullTable(*list);
    testing::SilentUserInterface user;
    char path[] = "/tmp/qivor-list-view-bench-XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    if (!WriteListFile(*list, user, path)) {
        st.SkipWithError("could not write the list file");
        return;
    }
    for (auto _ : st) {
        ClearTable(*list);
        benchmark::DoNotOptimize(ReadListFile(*list, user, path));
    }
    if (list->PrinterCount != kMaxPrinters)
        st.SkipWithError("the list did not read back whole");
    unlink(path);
}
BENCHMARK(BM_ReadListFile)->Unit(benchmark::kMillisecond);

void BM_FillListWithModelReset(benchmark::State& st) {
    Window window;
    for (auto _ : st) {
        window.frame->FillList();
        if (st.range(0) != 0)
            Repaint(*window.frame);
    }
    st.counters["rows"] = window.frame->Model()->rowCount();
}
// Argument 1: with the repaint of the visible rows that follows on screen.
BENCHMARK(BM_FillListWithModelReset)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ColumnClickSortAndRefill(benchmark::State& st) {
    Window window;
    QHeaderView* header = window.frame->ListView()->horizontalHeader();
    int column = 0;
    for (auto _ : st) {
        // The comment and model columns alternate, each click a full reorder.
        emit header->sectionClicked(column == 1 ? 3 : 1);
        column = column == 1 ? 3 : 1;
        if (st.range(0) != 0)
            Repaint(*window.frame);
    }
}
BENCHMARK(BM_ColumnClickSortAndRefill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One key typed into the search field, the rows narrowed and repainted. The
// text is typed key by key ("0512" finds fewer rows with each key) and then
// cleared, outside the timing. Argument 1: each key the first after a FillList
// (the field keeping the focus), the window idle in between as it is before a
// person types.
void BM_SearchKeystroke(benchmark::State& st) {
    Window window;
    QLineEdit* field = window.frame->FilterField();
    field->setFocus();
    const QString query = QStringLiteral("0512");
    qsizetype typed = 0;
    for (auto _ : st) {
        if (typed == query.size() || st.range(0) != 0) {
            st.PauseTiming();
            if (typed == query.size()) {
                field->clear();
                typed = 0;
            }
            if (st.range(0) != 0)
                window.frame->FillList();
            QApplication::processEvents();
            st.ResumeTiming();
        }
        QTest::keyClicks(field, query.mid(typed, 1));
        ++typed;
        Repaint(*window.frame);
    }
    st.counters["rows"] = window.frame->Model()->AllRowCount();
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Making the texts the search compares, as the window does when it is idle after
// a refill with the search field in use (or the field gets the focus): one step,
// which is how long that holds the window at a time, and the steps it takes.
void BM_PrepareSearch(benchmark::State& st) {
    Window window;
    int steps = 0;
    for (auto _ : st) {
        st.PauseTiming();
        window.frame->Model()->Refill();
        st.ResumeTiming();
        window.frame->Model()->PrepareFilter();
        st.PauseTiming();
        for (steps = 1; !window.frame->Model()->PrepareFilter(); ++steps) {
        }
        st.ResumeTiming();
    }
    st.counters["steps"] = steps;
}
BENCHMARK(BM_PrepareSearch)->Unit(benchmark::kMillisecond);

// The rows that hold a text, without the window: the search's own share of a key.
void BM_SearchRowsOnly(benchmark::State& st) {
    auto list = std::make_unique<PrinterList>();
    testing::FillFullTable(*list);
    std::vector<std::string> rows;
    for (int i = 0; i < kMaxPrinters; ++i) {
        std::vector<std::string> cells;
        for (int column = 0; column < kListColumnCount; ++column)
            cells.push_back(CellText(list->PrinterTable[i], column, false));
        rows.push_back(FilterRowText(cells));
    }
    std::size_t found = 0;
    for (auto _ : st)
        found = FilterRows(rows, "0512").size();
    st.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchRowsOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless a platform is named (the script also runs it under Xvfb).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--show-full-list") == 0) {
        Window window;
        window.frame->ListView()->scrollToBottom();
        QTest::qWait(500);
        std::printf("rows shown: %d\n", window.frame->Model()->rowCount());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
