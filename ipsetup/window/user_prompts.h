#pragma once

#include <QString>

class QWidget;

namespace ipsetup {

// The message boxes the window shows; tests put a scripted answerer in place.
class UserPrompts {
  public:
    virtual ~UserPrompts() = default;
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // A warning with Yes and Cancel; true only for Yes.
    virtual bool AskWarning(QWidget* parent, const QString& text) = 0;
    virtual void ShowInformation(QWidget* parent, const QString& text) = 0;
};

class MessageBoxPrompts : public UserPrompts {
  public:
    void ShowError(QWidget* parent, const QString& text) override;
    bool AskWarning(QWidget* parent, const QString& text) override;
    void ShowInformation(QWidget* parent, const QString& text) override;
};

} // namespace ipsetup
