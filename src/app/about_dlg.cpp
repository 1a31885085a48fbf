/*
 * Builds a fixed-size box in its constructor: the icon on the left, the product text in the middle
 * and OK on the right. The dialog owns the widgets as their parent, and OK ends it through accept.
 * The size is taken from the finished layout, so whatever changes the contents belongs before that
 * step.
 */
#include "about_dlg.h"

#include "app_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexor {

namespace {

constexpr int kIconPixels = 32;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Vexor Utility"));

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // An icon already set on the application wins; AppIcon is the fallback when there is none.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? AppIcon() : QApplication::windowIcon();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(appIcon.pixmap(kIconPixels, kIconPixels));

    auto* text =
        new QLabel(tr("Vexor Utility \nVexor Systems\nVersion:%1").arg(QStringLiteral(VEXOR_VERSION_TEXT)), this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    // The gap follows the font: an average character 7 pixels wide gives 21 pixels.
    layout->setSpacing(fontMetrics().averageCharWidth() * 3);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1, Qt::AlignTop);
    layout->addLayout(buttons);

    // Settled before the window exists: a size limit changed on a shown window goes to the
    // window system again, which not every platform supports.
    ensurePolished();
    setFixedSize(sizeHint());
    ok->setFocus(Qt::OtherFocusReason);
}

}  // namespace vexor
