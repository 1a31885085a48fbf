#include "dialogs/message_dialog.h"

#include "frontend/application_name.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vexor {

namespace {

constexpr int kWrapChars = 56;
// What a title bar needs besides its text: the window menu and the close button.
constexpr int kTitleBarExtra = 150;

}  // namespace

MessageDialog::MessageDialog(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("vexorMessage"));
    setWindowTitle(QString::fromLatin1(kApplicationName));

    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("boxText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(buttons);

    // Wide enough that a window system shows the whole caption, and that a sentence wraps only
    // when it is long.
    QFont titleFont = font();
    titleFont.setBold(true);
    const int textWidth =
        std::min(fontMetrics().horizontalAdvance(text), fontMetrics().averageCharWidth() * kWrapChars);
    m_text->setMinimumWidth(
        std::max(textWidth, QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarExtra));

    // Settled before the window exists: a size limit changed on a shown window goes to the
    // window system again, which not every platform supports.
    ensurePolished();
    const int width = sizeHint().width();
    setFixedSize(width, hasHeightForWidth() ? heightForWidth(width) : sizeHint().height());
    ok->setFocus(Qt::OtherFocusReason);
}

QString MessageDialog::Text() const {
    return m_text->text();
}

}  // namespace vexor
