/*
 * Builds a yes-or-no question whose outcome is the dialog's own result: Yes accepts and No
 * rejects, so the caller needs nothing but the return value of the modal run. All the work is done
 * in the constructor, and no answer is stored.
 */
#include "dialogs/question_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexor {

QuestionDialog::QuestionDialog(const char* name, const QString& title, const QString& text, const QString& detail,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(title);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("questionText"));
    label->setTextFormat(Qt::PlainText);
    auto* detailLabel = new QLabel(detail, this);
    detailLabel->setObjectName(QStringLiteral("questionDetail"));
    detailLabel->setTextFormat(Qt::PlainText);
    // Only the detail wraps; the question keeps its line unbroken and so sets a lower bound for
    // the width.
    detailLabel->setWordWrap(true);
    auto* yes = new QPushButton(tr("&Yes"), this);
    yes->setObjectName(QStringLiteral("yesButton"));
    // The plain word for assistive tools, without the ampersand that marks the mnemonic.
    yes->setAccessibleName(tr("Yes"));
    auto* no = new QPushButton(tr("&No"), this);
    no->setObjectName(QStringLiteral("noButton"));
    no->setAccessibleName(tr("No"));
    no->setDefault(true);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(detailLabel);
    layout->addLayout(buttons);
    // Settled before the window exists, like the login prompt: a size limit changed on a shown
    // window goes to the window system again, which not every platform supports.
    ensurePolished();
    setFixedSize(sizeHint());
    // A focused push button in a dialog takes Enter for itself, so the default mark on No is not
    // enough: No must hold the focus too.
    no->setFocus(Qt::OtherFocusReason);
}

}  // namespace vexor
