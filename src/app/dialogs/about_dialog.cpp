#include "dialogs/about_dialog.h"

#include "widgets/app_icon.h"
#include "frontend/journal_location.h"
#include "dialogs/message_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vexor {

namespace {

constexpr int kIconPixels = 32;
constexpr int kPathLineChars = 48;

// A deep home folder gives a path wider than a small screen: it goes on several lines, each
// broken after a separator, so that the box stays on the screen.
QString BrokenPath(const QString& path) {
    QString text;
    int lineStart = 0;
    int lastBreak = -1;
    for (int i = 0; i < path.size(); ++i) {
        text += path[i];
        if (path[i] == QDir::separator()) lastBreak = static_cast<int>(text.size());
        if (text.size() - lineStart > kPathLineChars && lastBreak > lineStart) {
            text.insert(lastBreak, QLatin1Char('\n'));
            lineStart = lastBreak + 1;
        }
    }
    return text;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Vexor Utility"));

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    const QIcon appIcon = QApplication::windowIcon().isNull() ? AppIcon() : QApplication::windowIcon();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(appIcon.pixmap(kIconPixels, kIconPixels));

    auto* text =
        new QLabel(tr("Vexor Utility \nVexor Systems\nVersion:%1").arg(QStringLiteral(VEXOR_VERSION_TEXT)), this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // People are asked for this file when a change went wrong, so its path can be copied.
    const QString journal = JournalPath();
    auto* journalText =
        new QLabel(journal.isEmpty() ? tr("The system names no folder for the journal of changes.")
                                     : tr("Every change is recorded in\n%1").arg(BrokenPath(QDir::toNativeSeparators(journal))),
                   this);
    journalText->setToolTip(QDir::toNativeSeparators(journal));
    journalText->setObjectName(QStringLiteral("aboutJournal"));
    journalText->setTextFormat(Qt::PlainText);
    journalText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* folder = new QPushButton(tr("Open journal &folder"), this);
    folder->setObjectName(QStringLiteral("journalFolderButton"));
    folder->setAutoDefault(false);
    folder->setEnabled(!journal.isEmpty());
    connect(folder, &QPushButton::clicked, this, &AboutDialog::OpenJournalFolder);

    auto* texts = new QVBoxLayout;
    texts->addWidget(text);
    texts->addSpacing(fontMetrics().height() / 2);
    texts->addWidget(journalText);
    texts->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(folder);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(fontMetrics().averageCharWidth() * 3);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->addLayout(buttons);

    // Settled before the window exists: a size limit changed on a shown window goes to the
    // window system again, which not every platform supports.
    ensurePolished();
    setFixedSize(sizeHint());
    ok->setFocus(Qt::OtherFocusReason);
}

// The folder is made when it is not there yet: before the first change there is nothing to
// show, but a file manager cannot open a folder that does not exist.
void AboutDialog::OpenJournalFolder() {
    const QString folder = JournalFolder();
    QDir().mkpath(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        MessageDialog box(tr("No file manager could be started for %1.").arg(QDir::toNativeSeparators(folder)), this);
        box.exec();
    }
}

}  // namespace vexor
