#pragma once

#include <array>
#include <cstdint>

#include <QWidget>

class QLineEdit;

namespace qivor::ui {

// An IPv4 address in four octet fields, so that an address is typed quickly
// from the number pad: three digits move on to the next octet, and a "." typed right after
// that move (nothing typed in the new octet yet) is swallowed, so "192.168.1.20"
// typed with or without the dots gives the same address; "." elsewhere moves on;
// Backspace and Left at the start of an octet go back into the previous one,
// Right at its end into the next; a dotted address pasted into any octet fills
// all four. Each octet takes at most three digits and at most 255; a blank octet
// counts as 0. Tab enters and leaves the whole field. The octets are named
// octet0 to octet3.
class AddressEdit : public QWidget {
    Q_OBJECT

  public:
    enum class ZeroShows {
        Blank, // the address 0 shows as four empty octets
        Zeros, // ... as 0.0.0.0
    };

    explicit AddressEdit(ZeroShows zeroShows, QWidget* parent = nullptr);

    // First octet most significant; a blank octet counts as 0.
    uint32_t Address() const;
    void SetAddress(uint32_t address);
    QLineEdit* Octet(int i) const { return m_octets[static_cast<std::size_t>(i)]; }

    // Fills the four octets from dotted text ("192.168.1.20", blanks allowed
    // between the dots); false leaves them as they were.
    bool PasteAddress(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int IndexOf(QObject* watched) const;
    void MoveTo(int index, int cursor);
    bool HandleKey(int index, QKeyEvent* key);
    void OnTextEdited(int index);
    void ShowContextMenu(int index, const QPoint& globalPosition);

    ZeroShows m_zeroShows;
    std::array<QLineEdit*, 4> m_octets{};
    // The octet the cursor moved into after three digits, while nothing has been
    // typed since; -1 otherwise.
    int m_enteredByDigits = -1;
};

} // namespace qivor::ui
