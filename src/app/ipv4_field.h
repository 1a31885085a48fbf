#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;

namespace vexor {

// An IPv4 address entry that behaves like the Windows IP address control: four octet boxes
// inside one frame, read and written as one packed 32-bit value.
//
// Keyboard:
//  - only digits are accepted, and a keystroke that would make an octet exceed 255 is refused
//    (the octet keeps what it had);
//  - "." in an octet that holds a number, or a third digit, moves to the next octet with its
//    text selected, so that a typed address flows across the four boxes;
//  - Backspace in an empty octet, Left at the start and Right at the end of an octet move to
//    the neighbouring octet;
//  - Tab and Shift+Tab treat the field as one control: Tab enters it at the first octet and,
//    from any octet, leaves it for the next control (Shift+Tab for the previous one). The octets
//    themselves are not tab stops.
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
    // The user changed an octet's text (not emitted by SetAddress or ClearAddress).
    void AddressEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int IndexOf(const QObject* object) const;
    void FocusOctet(int i, bool selectAll, bool cursorAtEnd);
    void OnOctetEdited(int i);
    int OctetWidth() const;
    void UpdateMetrics();

    std::array<QLineEdit*, 4> octets_{};
    std::array<QLabel*, 3> dots_{};
};

}  // namespace vexor
