#include "widgets/ipv4_field.h"

#include "platform/ipv4.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <algorithm>
#include <optional>
#include <utility>

namespace vexor {

namespace {

constexpr int kOctets = 4;
constexpr quint32 kOctetMax = 255;

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// One to three decimal digits making a number from 0 to 255.
bool IsOctetNumber(const QString& text) {
    return !text.isEmpty() && text.size() <= 3 && std::all_of(text.begin(), text.end(), IsAsciiDigit) &&
           text.toUInt() <= kOctetMax;
}

std::optional<quint32> ParseDottedAddress(const QString& text) {
    const auto address = Ipv4::Parse(text.toStdString());
    return address ? std::optional<quint32>(address->Host()) : std::nullopt;
}

// Refuses any keystroke that would leave something other than a number from 0 to 255; an empty
// octet is a valid state of its own (it reads 0).
class OctetValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*pos*/) const override {
        return input.isEmpty() || IsOctetNumber(input) ? Acceptable : Invalid;
    }
};

// Tab focus as Qt's own focus chain would grant it, following focus proxies.
bool TakesTabFocus(QWidget* widget, const QWidget* window) {
    QWidget* target = widget;
    while (target->focusProxy() != nullptr) {
        target = target->focusProxy();
    }
    return widget->window() == window && widget->isVisibleTo(window) && widget->isEnabled() && target->isEnabled() &&
           (target->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool PlainKey(const QKeyEvent* key) {
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A modifier pressed on its way to a shortcut or a shifted character: it must not end a state
// that the keystroke it belongs to relies on.
bool IsModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return true;
        default:
            return false;
    }
}

// The character a keystroke types, or a null QChar for shortcuts and control keys.
QChar TypedChar(const QKeyEvent* key) {
    const Qt::KeyboardModifiers shortcut = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((key->modifiers() & shortcut) != Qt::NoModifier || key->text().size() != 1 || !key->text().at(0).isPrint()) {
        return {};
    }
    return key->text().at(0);
}

}  // namespace

Ipv4Field::Ipv4Field(QWidget* parent) : QWidget(parent) {
    // The field takes Tab focus as a whole and hands it to its first octet (focusInEvent).
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    for (int i = 0; i < kOctets; ++i) {
        auto* octet = new QLineEdit(this);
        octet->setObjectName(QStringLiteral("octet%1").arg(i));
        octet->setFrame(false);
        octet->setAlignment(Qt::AlignCenter);
        octet->setMaxLength(3);
        octet->setValidator(new OctetValidator(octet));
        octet->setFocusPolicy(Qt::ClickFocus);
        octet->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        // The field's own panel is the background of all four octets and the dots between them.
        QPalette palette = octet->palette();
        palette.setBrush(QPalette::Base, Qt::transparent);
        octet->setPalette(palette);
        octet->setAccessibleDescription(tr("Octet %1 of %2").arg(i + 1).arg(kOctets));
        octet->installEventFilter(this);
        connect(octet, &QLineEdit::textEdited, this, [this, i] { OnOctetEdited(i); });
        m_octets[static_cast<std::size_t>(i)] = octet;
        layout->addWidget(octet, 1);

        if (i + 1 < kOctets) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
            m_dots[static_cast<std::size_t>(i)] = dot;
            layout->addWidget(dot);
        }
    }
    UpdateMetrics();
    NameOctets();
}

void Ipv4Field::ClearAddress() {
    m_wholeSelected = false;
    m_justAdvanced = false;
    for (QLineEdit* octet : m_octets) {
        octet->clear();
    }
}

void Ipv4Field::SetAddress(quint32 packed) {
    m_wholeSelected = false;
    m_justAdvanced = false;
    const auto bytes = Ipv4::FromHost(packed).Bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) m_octets[i]->setText(QString::number(bytes[i]));
}

quint32 Ipv4Field::GetAddress() const {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const QLineEdit* octet = m_octets[i];
        // setText bypasses the validator, so clamp rather than let a stray value spill into the
        // neighbouring byte.
        bytes[i] = static_cast<std::uint8_t>(octet->text().isEmpty() ? 0 : std::min(octet->text().toUInt(), kOctetMax));
    }
    return Ipv4::FromBytes(bytes).Host();
}

bool Ipv4Field::IsBlank() const {
    return std::all_of(m_octets.begin(), m_octets.end(), [](const QLineEdit* octet) { return octet->text().isEmpty(); });
}

QLineEdit* Ipv4Field::Octet(int i) const {
    return i >= 0 && i < kOctets ? m_octets[static_cast<std::size_t>(i)] : nullptr;
}

int Ipv4Field::OctetWidth() const {
    // Room for "255", the line edit's inner margins and the cursor, with some air.
    return fontMetrics().horizontalAdvance(QStringLiteral("255")) + 10;
}

QSize Ipv4Field::sizeHint() const {
    // Sized like a line edit holding "255.255.255.255" with room to spare, so that it lines up
    // with the text fields next to it.
    int width = kOctets * OctetWidth();
    for (const QLabel* dot : m_dots) {
        width += dot->minimumWidth();
    }
    const int height = std::max(fontMetrics().height(), 14) + 2;
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize Ipv4Field::minimumSizeHint() const {
    return sizeHint();
}

int Ipv4Field::IndexOf(const QObject* object) const {
    const auto it = std::find(m_octets.begin(), m_octets.end(), object);
    return it == m_octets.end() ? -1 : static_cast<int>(it - m_octets.begin());
}

void Ipv4Field::FocusOctet(int i, bool selectAll, bool cursorAtEnd) {
    QLineEdit* octet = m_octets[static_cast<std::size_t>(i)];
    octet->setFocus(Qt::OtherFocusReason);
    if (selectAll) {
        octet->selectAll();
    } else {
        octet->setCursorPosition(cursorAtEnd ? static_cast<int>(octet->text().size()) : 0);
    }
}

void Ipv4Field::OnOctetEdited(int i) {
    const QLineEdit* octet = m_octets[static_cast<std::size_t>(i)];
    if (i + 1 < kOctets && octet->text().size() == 3 && octet->cursorPosition() == 3) {
        FocusOctet(i + 1, true, false);
        m_justAdvanced = true;  // after the focus change, which clears it
    }
    emit AddressEdited();
}

bool Ipv4Field::eventFilter(QObject* watched, QEvent* event) {
    const int i = IndexOf(watched);
    if (i < 0) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::FocusIn:
            // Before assistive tools hear of the new focus and ask the octet for its name.
            NameOctets();
            update();  // the frame shows the focus of any octet
            return false;
        case QEvent::FocusOut: {
            m_justAdvanced = false;
            // Like a line edit's own selection, the whole-field one outlives a window switch or
            // a popup, but not the focus moving to another control.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                !isAncestorOf(QApplication::focusWidget())) {
                EndWholeSelection();
            }
            update();
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_justAdvanced = false;
            EndWholeSelection();
            return false;
        case QEvent::KeyPress:
            return OnOctetKey(i, static_cast<const QKeyEvent*>(event));
        default:
            return false;
    }
}

bool Ipv4Field::OnOctetKey(int i, const QKeyEvent* key) {
    if (IsModifierKey(key->key())) {
        return false;
    }
    const bool justAdvanced = std::exchange(m_justAdvanced, false);
    if (key->matches(QKeySequence::SelectAll)) {
        SelectWhole();
        return true;
    }
    if (key->matches(QKeySequence::Copy)) {
        return Copy(i);
    }
    if (key->matches(QKeySequence::Cut)) {
        return Cut();
    }
    if (key->matches(QKeySequence::Paste)) {
        return Paste(i);
    }
    if (m_wholeSelected && OnWholeSelectionKey(key)) {
        return true;
    }
    if (!PlainKey(key)) {
        return false;
    }
    const QLineEdit* octet = m_octets[static_cast<std::size_t>(i)];
    const auto length = octet->text().size();
    if (key->text() == QStringLiteral(".")) {
        // An empty octet keeps the focus, so that a doubled "." does not skip a box; nor does
        // the "." that a typist adds out of habit after a third digit already moved on.
        if (!justAdvanced && length > 0 && i + 1 < kOctets) {
            FocusOctet(i + 1, true, false);
        }
        return true;
    }
    switch (key->key()) {
        case Qt::Key_Backspace:
            if (length == 0 && i > 0) {
                FocusOctet(i - 1, false, true);
                return true;
            }
            break;
        case Qt::Key_Left:
            if (octet->cursorPosition() == 0 && !octet->hasSelectedText() && i > 0) {
                FocusOctet(i - 1, false, true);
                return true;
            }
            break;
        case Qt::Key_Right:
            if (octet->cursorPosition() == length && !octet->hasSelectedText() && i + 1 < kOctets) {
                FocusOctet(i + 1, false, false);
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

bool Ipv4Field::OnWholeSelectionKey(const QKeyEvent* key) {
    if (PlainKey(key) && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)) {
        EraseWhole();
        return true;
    }
    const QChar typed = TypedChar(key);
    if (typed.isNull()) {
        EndWholeSelection();
        return false;
    }
    if (!IsAsciiDigit(typed)) {
        return true;  // refused, as in a single octet; the selection stays for the next try
    }
    ClearAddress();
    FocusOctet(0, false, false);
    // The digit itself goes through the first octet's own handling, so that it is validated,
    // moves on at a third digit and reports the edit like any other typed digit.
    QKeyEvent retyped(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                      static_cast<quint16>(key->count()));
    QCoreApplication::sendEvent(m_octets[0], &retyped);
    return true;
}

void Ipv4Field::SelectWhole() {
    m_wholeSelected = true;
    for (QLineEdit* octet : m_octets) {
        octet->selectAll();
    }
}

void Ipv4Field::EndWholeSelection() {
    if (!std::exchange(m_wholeSelected, false)) {
        return;
    }
    for (QLineEdit* octet : m_octets) {
        if (!octet->hasFocus()) {
            octet->deselect();
        }
    }
}

void Ipv4Field::EraseWhole() {
    ClearAddress();
    FocusOctet(0, false, false);
    emit AddressEdited();
}

bool Ipv4Field::Copy(int i) {
    if (!m_wholeSelected && m_octets[static_cast<std::size_t>(i)]->hasSelectedText()) {
        return false;  // the octet copies its own selection
    }
    QGuiApplication::clipboard()->setText(DottedText());
    return true;
}

bool Ipv4Field::Cut() {
    if (!m_wholeSelected) {
        return false;
    }
    QGuiApplication::clipboard()->setText(DottedText());
    EraseWhole();
    return true;
}

bool Ipv4Field::Paste(int i) {
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    if (const std::optional<quint32> packed = ParseDottedAddress(text)) {
        SetAddress(*packed);
        FocusOctet(kOctets - 1, false, true);
        emit AddressEdited();
    } else if (!m_wholeSelected && IsOctetNumber(text)) {
        // Through the octet's own insert, so that its validator and the move on at a third digit
        // treat the number as typed.
        m_octets[static_cast<std::size_t>(i)]->insert(text);
    }
    return true;
}

QString Ipv4Field::DottedText() const {
    return QString::fromStdString(Ipv4::FromHost(GetAddress()).ToString());
}

void Ipv4Field::NameOctets() {
    // Qt tells a widget nothing when its accessible name changes, so the octets take the
    // field's name whenever one of them is about to be announced.
    const QString name = accessibleName().isEmpty() ? tr("IPv4 address") : accessibleName();
    for (QLineEdit* octet : m_octets) {
        octet->setAccessibleName(name);
    }
}

bool Ipv4Field::focusNextPrevChild(bool next) {
    // Reached from an octet's Tab: leave the field as a whole, skipping this widget and
    // everything inside it.
    QWidget* const top = window();
    QWidget* candidate = this;
    for (;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == nullptr || candidate == this) {
            return false;
        }
        if (!isAncestorOf(candidate) && TakesTabFocus(candidate, top)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

void Ipv4Field::focusInEvent(QFocusEvent* event) {
    // Whatever way the field itself got the focus, typing starts in the first octet. The
    // line edit selects its text for the Tab reasons, as any text field does.
    m_octets[0]->setFocus(event->reason());
}

void Ipv4Field::paintEvent(QPaintEvent* /*event*/) {
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (isAncestorOf(QApplication::focusWidget())) {
        option.state |= QStyle::State_HasFocus;
    }
    option.features = QStyleOptionFrame::None;
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

void Ipv4Field::UpdateMetrics() {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    layout()->setContentsMargins(frame, frame, frame, frame);
    const int dotWidth = fontMetrics().horizontalAdvance(QLatin1Char('.')) + 2;
    for (QLabel* dot : m_dots) {
        dot->setFixedWidth(dotWidth);
    }
    updateGeometry();
}

void Ipv4Field::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    NameOctets();
}

void Ipv4Field::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateMetrics();
    }
}

}  // namespace vexor
