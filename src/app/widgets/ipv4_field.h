#pragma once

#include <QWidget>

#include <array>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QShowEvent;

namespace vexor {

// An IPv4 address entry that behaves like the Windows IP address control: four octet boxes
// inside one frame, read and written as one packed 32-bit value.
//
// Keyboard:
//  - only digits are accepted, and a keystroke that would make an octet exceed 255 is refused
//    (the octet keeps what it had);
//  - "." in an octet that holds a number, or a third digit, moves to the next octet with its
//    text selected, so that a typed address flows across the four boxes. A "." typed right
//    after a third digit moved on is that same step, not a second one, so "192.168.1.1"
//    typed over an old address lands octet for octet;
//  - Backspace in an empty octet, Left at the start and Right at the end of an octet move to
//    the neighbouring octet;
//  - Tab and Shift+Tab treat the field as one control: Tab enters it at the first octet and,
//    from any octet, leaves it for the next control (Shift+Tab for the previous one). The octets
//    themselves are not tab stops.
//
// Whole-field editing:
//  - Select All (Ctrl+A) in any octet selects all four. While so selected, a digit starts a new
//    address in the first octet, Backspace or Delete blanks the field, other printable keys are
//    refused, and any other key, a click or the focus leaving the field drops the selection.
//  - Copy (Ctrl+C) copies the whole dotted address (a blank octet reads 0) when the whole field
//    or nothing is selected, and just the selected text when part of an octet is. Cut of the
//    whole field copies it and blanks it; otherwise Cut is the octet's own.
//  - Paste (Ctrl+V) of a dotted address of four numbers from 0 to 255, blanks around it
//    ignored, fills all four octets from any octet. A number of one to three digits is pasted
//    into the current octet as if typed there, so the octet's own limits apply; anything else,
//    and any non-address while the whole field is selected, is refused and changes nothing.
//
// The field's accessible name is handed to its octets, which are what has the focus, each
// described by its position.
class Ipv4Field : public QWidget {
    Q_OBJECT

public:
    explicit Ipv4Field(QWidget* parent = nullptr);

    void ClearAddress();
    // The first octet is the most significant byte: 0x0A000001 shows 10.0.0.1.
    void SetAddress(quint32 packed);
    // A blank octet reads 0.
    quint32 GetAddress() const;
    // True when all four octets are empty.
    bool IsBlank() const;
    QLineEdit* Octet(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the address by typing, erasing, cutting or pasting (not emitted by
    // SetAddress or ClearAddress).
    void AddressEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int IndexOf(const QObject* object) const;
    void FocusOctet(int i, bool selectAll, bool cursorAtEnd);
    void OnOctetEdited(int i);
    bool OnOctetKey(int i, const QKeyEvent* key);
    bool OnWholeSelectionKey(const QKeyEvent* key);
    void SelectWhole();
    void EndWholeSelection();
    void EraseWhole();
    bool Copy(int i);
    bool Cut();
    bool Paste(int i);
    QString DottedText() const;
    void NameOctets();
    int OctetWidth() const;
    void UpdateMetrics();

    std::array<QLineEdit*, 4> m_octets{};
    std::array<QLabel*, 3> m_dots{};
    bool m_wholeSelected = false;
    // Set by a third digit's move to the next octet, cleared by the next keystroke or focus
    // change: only a "." that follows at once is taken as that move.
    bool m_justAdvanced = false;
};

}  // namespace vexor
