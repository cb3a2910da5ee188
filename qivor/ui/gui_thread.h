#pragma once

#include <functional>

namespace qivor::ui {

// Runs work on the GUI thread and returns once it has run. Called on the GUI
// thread it runs at once; from any other thread it is queued to the GUI thread's
// event loop, and the caller blocks until it is done. Every Qt adapter of a core
// seam goes through here, since widgets may only be touched on the GUI thread.
void RunOnGuiThread(const std::function<void()>& work);

// The same for work whose caller needs no answer: queued to the GUI thread and
// returns at once (on the GUI thread too, where it runs from the event loop).
void PostToGuiThread(std::function<void()> work);

// Runs work on a thread of its own while the GUI thread goes on serving the
// window in a local event loop, and returns once work has ended: synchronous for
// the caller, yet the window repaints and the dialogs work calls up through
// RunOnGuiThread are served. Called on another thread (or without a toolkit) it
// runs work at once. False, with work not run, when no thread could be started:
// work that waits for the GUI thread must then not run on it.
bool RunOffGuiThread(const std::function<void()>& work);

} // namespace qivor::ui
