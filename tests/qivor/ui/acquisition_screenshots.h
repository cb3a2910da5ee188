#pragma once

#include <QDir>

class QWidget;

namespace qivor::ui {

// Renders the acquisition and settings dialogs to OUTDIR: progress.png (a run
// part-way), progress-cancelling.png, ip-range.png, environment.png and
// repeat.png (weekly, mail on). Nothing is sent anywhere. False when a file
// could not be written.
bool SaveAcquisitionScreenshots(const QDir& out, QWidget* parent);

} // namespace qivor::ui
