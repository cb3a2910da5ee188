#include "qivor/ui/main_frame.h"

#include <QTableView>

#include "qivor/app/program_state.h"

namespace qivor::ui {

MainFrame::MainFrame(ProgramState& state, UserInterface& ui, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_ui(ui) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("無題 - QIVOR"));
    auto* view = new QTableView(this);
    view->setObjectName(QStringLiteral("printerList"));
    setCentralWidget(view);
    resize(1000, 600);
}

} // namespace qivor::ui
