/*
 * Builds a fixed-size dialog with the program's window icon at 32 pixels beside a column holding
 * the version line and one line of text, and an OK button below. The OK button accepts the dialog.
 * The labels and the button carry object names, so they can be found by name.
 */
#include "qivor/ui/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qivor::ui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("バージョン情報 QIVOR"));

    auto* icon = new QLabel(this);
    QIcon programIcon = QApplication::windowIcon();
    // When the program has no window icon, the style's standard computer icon fills the corner
    // instead of leaving it empty.
    if (programIcon.isNull())
        programIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(programIcon.pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    // The same version as QIVOR --version.
    auto* version = new QLabel(QStringLiteral("QIVOR Version " QIVOR_VERSION), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    auto* about = new QLabel(
        QStringLiteral("ネットワークプリンタの情報を SNMP で収集し、一覧にします。"), this);
    about->setObjectName(QStringLiteral("aboutLabel"));

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(about);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    // Stretch factor 1 gives the text column all the width the icon does not take.
    top->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    // As the default button, OK is pressed by Enter.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace qivor::ui
