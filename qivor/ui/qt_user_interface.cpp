/*
 * Carries the model's user-interface calls over to Qt: message boxes, file dialogs and the wait
 * cursor. Each member method does its widget work in a lambda handed to RunOnGuiThread. The lambda
 * captures by reference and writes into a local that the method returns afterwards, so the lambda
 * must have finished by the time RunOnGuiThread returns. Texts arrive as UTF-8, while file paths
 * go through QFile's decodeName and encodeName so they keep the file system's encoding. The
 * file-type list is built by QtFileFilters, which is also usable on its own.
 */
#include "qivor/ui/qt_user_interface.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "qivor/ui/gui_thread.h"

namespace qivor::ui {

namespace {

// Uses the view's size rather than a terminating NUL, so a view into a longer buffer converts only
// its own bytes.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Default and None both give a box without an icon, as does any value outside the listed ones.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Default:
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A value outside the five known sets falls back to a lone OK button.
QMessageBox::StandardButtons BoxButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::OK:
        return QMessageBox::Ok;
    case MessageButtons::OKCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Closing the box by its title bar or Escape gives the box's escape button; a
// box without one (a lone OK, or Yes/No) still answers with one of its own.
MessageResult BoxResult(int button, MessageButtons buttons) {
    switch (button) {
    case QMessageBox::Ok:
        return MessageResult::OK;
    case QMessageBox::Yes:
        return MessageResult::Yes;
    case QMessageBox::No:
        return MessageResult::No;
    case QMessageBox::Retry:
        return MessageResult::Retry;
    case QMessageBox::Cancel:
        return MessageResult::Cancel;
    default:
        break;
    }
    // Reached when exec gives none of the five buttons above. For example, YesNo then answers No,
    // while OKCancel or YesNoCancel answer Cancel.
    switch (buttons) {
    case MessageButtons::OK:
        return MessageResult::OK;
    case MessageButtons::YesNo:
        return MessageResult::No;
    default:
        return MessageResult::Cancel;
    }
}

} // namespace

// Example: the description "CSV files" with the patterns "*.csv" and "*.txt" gives "CSV files
// (*.csv *.txt)". The description "CSV (*.csv)" with the one pattern "*.csv" stays as it is. An
// empty pattern list still adds "()".
QStringList QtFileFilters(const std::vector<FileFilter>& filters) {
    QStringList entries;
    for (const FileFilter& filter : filters) {
        const QString description = FromUtf8(filter.description);
        QStringList patterns;
        for (const std::string& pattern : filter.patterns)
            patterns << FromUtf8(pattern);
        // Built exactly as it would be appended, so the endsWith test matches only the same
        // patterns in the same order and spacing.
        const QString suffix = QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
        // Qt reads the patterns from the last parentheses: keep a description
        // that already ends with them as it is.
        if (description.endsWith(suffix))
            entries << description;
        else
            entries << QStringLiteral("%1 %2").arg(description, suffix);
    }
    return entries;
}

MessageResult QtUserInterface::ShowMessage(std::string_view text, std::string_view caption,
                                           MessageIcon icon, MessageButtons buttons) {
    // The answer if the lambda never sets one.
    MessageResult result = MessageResult::Cancel;
    QString qtText = FromUtf8(text);
    QString qtCaption = FromUtf8(caption);
    RunOnGuiThread([&] {
        QMessageBox box(BoxIcon(icon), qtCaption, qtText, BoxButtons(buttons), m_parent);
        box.setObjectName(QStringLiteral("messageBox"));
        result = BoxResult(box.exec(), buttons);
    });
    return result;
}

std::optional<std::string> QtUserInterface::ChooseFile(const FileDialogRequest& request) {
    std::optional<std::string> result;
    RunOnGuiThread([&] {
        QFileDialog dialog(m_parent);
        dialog.setObjectName(QStringLiteral("fileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The request's path is in the file system's 8-bit encoding; encodeName below turns the
        // chosen path back into that encoding.
        QString initial = QFile::decodeName(request.initialPath.c_str());
        switch (request.mode) {
        case FileDialogMode::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogMode::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            break;
        case FileDialogMode::Folder:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            dialog.setWindowTitle(QStringLiteral("フォルダ選択"));
            break;
        }
        // A folder choice ignores the default extension and the filters.
        if (request.mode != FileDialogMode::Folder) {
            if (!request.defaultExtension.empty())
                dialog.setDefaultSuffix(FromUtf8(request.defaultExtension));
            const QStringList filters = QtFileFilters(request.filters);
            if (!filters.isEmpty())
                dialog.setNameFilters(filters);
        }
        // A directory becomes the folder shown. A file path opens in its parent folder, if that
        // folder exists, with the file name already typed in. For example, a bare "report.csv" has
        // the path "." and so opens in the current folder.
        if (!initial.isEmpty()) {
            QFileInfo info(initial);
            if (info.isDir()) {
                dialog.setDirectory(initial);
            } else {
                if (!info.path().isEmpty() && QFileInfo(info.path()).isDir())
                    dialog.setDirectory(info.path());
                dialog.selectFile(info.fileName());
            }
        }
        // Only the first selected file is returned; Cancel or an empty selection leaves the result
        // empty.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            result = QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
    });
    return result;
}

// Every true pushes one override cursor and every false pops one, so calls must come in pairs. The
// flag is captured by value because the lambda may run after this call's frame is reused.
void QtUserInterface::SetWaitCursor(bool on) {
    RunOnGuiThread([on] {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

} // namespace qivor::ui
