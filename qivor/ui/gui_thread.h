#pragma once

#include <functional>

namespace qivor::ui {

// Runs work on the GUI thread and returns once it has run. Called on the GUI
// thread it runs at once; from any other thread it is queued to the GUI thread's
// event loop, and the caller blocks until it is done. Every Qt adapter of a core
// seam goes through here, since widgets may only be touched on the GUI thread.
void RunOnGuiThread(const std::function<void()>& work);

} // namespace qivor::ui
