#include "about_dlg.h"

#include "app_icon.h"
#include "dialog_units.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace vexor {

namespace {

constexpr int kFontPoints = 8;
constexpr int kIconPixels = 32;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("About Vexor Utility"));
    setFont(DialogFont(kFontPoints));
    const QFontMetrics fm(font());

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    ok->setGeometry(DialogUnitsToPixels(fm, 232, 29, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Like a static icon control, the picture keeps the icon's own size at the template's
    // top-left corner.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? AppIcon() : QApplication::windowIcon();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(appIcon.pixmap(kIconPixels, kIconPixels));
    const QRect iconArea = DialogUnitsToPixels(fm, 21, 23, 20, 20);
    icon->setGeometry(QRect(iconArea.topLeft(), QSize(kIconPixels, kIconPixels)));

    auto* text = new QLabel(QStringLiteral("Vexor Utility \nVexor Systems\nVersion:" VEXOR_VERSION_TEXT), this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextFormat(Qt::PlainText);
    text->setGeometry(DialogUnitsToPixels(fm, 53, 20, 177, 31));

    setFixedSize(DialogUnitsToPixels(fm, 0, 0, 289, 69).size());
    ok->setFocus(Qt::OtherFocusReason);
}

}  // namespace vexor
