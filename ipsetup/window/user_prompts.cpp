/*
 * Shows each prompt as a modal Qt message box with a Japanese title: critical for errors, warning
 * for questions, information for notices.
 */
#include "ipsetup/window/user_prompts.h"

#include <QMessageBox>

namespace ipsetup {

void MessageBoxPrompts::ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("エラー"), text, QMessageBox::Ok);
}

bool MessageBoxPrompts::AskWarning(QWidget* parent, const QString& text) {
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(parent, QStringLiteral("警告"), text,
                             QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
    // Yes is the default button; any other answer counts as no.
    return answer == QMessageBox::Yes;
}

void MessageBoxPrompts::ShowInformation(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QStringLiteral("情報"), text, QMessageBox::Ok);
}

} // namespace ipsetup
