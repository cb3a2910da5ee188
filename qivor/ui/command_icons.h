#pragma once

#include <QIcon>

namespace qivor::ui {

// The toolbar's pictures, drawn by the program itself so that they show their
// commands on any machine, with or without a desktop icon theme, at any size
// (16 pixels on the toolbar, more on a high-density screen). A command number
// without a picture of its own gives a null icon.
QIcon CommandIcon(int command);

} // namespace qivor::ui
