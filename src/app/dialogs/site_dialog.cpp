/*
 * Shows two text fields in a form and lets the caller read them back once the dialog has closed.
 * The constructor fills them with the given texts and connects the button box to accept and
 * reject. Nothing is copied on OK: Name and Note read the live fields and return the typed text
 * after a Cancel too, so the caller has to check the dialog's result first.
 */
#include "dialogs/site_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexor {

namespace {

constexpr int kFieldChars = 40;

}  // namespace

SiteDialog::SiteDialog(const QString& name, const QString& note, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("siteDialog"));
    setWindowTitle(tr("Site record"));

    auto* intro = new QLabel(tr("The site record names the site and carries a note for whoever reads it."), this);
    intro->setObjectName(QStringLiteral("siteIntro"));
    intro->setWordWrap(true);
    m_nameEdit = new QLineEdit(name, this);
    m_nameEdit->setObjectName(QStringLiteral("siteNameEdit"));
    m_nameEdit->setPlaceholderText(tr("Main Street branch"));
    m_noteEdit = new QLineEdit(note, this);
    m_noteEdit->setObjectName(QStringLiteral("siteNoteEdit"));
    m_noteEdit->setPlaceholderText(tr("Optional"));
    // Both fields get the same minimum: at an average character width of 6 pixels, 40 characters
    // make 240 pixels.
    for (QLineEdit* edit : {m_nameEdit, m_noteEdit}) {
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * kFieldChars);
    }
    auto* form = new QFormLayout;
    // addRow creates the label and makes the field its buddy, so Alt+N and Alt+O reach the two
    // fields; the mnemonics must stay different.
    form->addRow(tr("Site &name:"), m_nameEdit);
    form->addRow(tr("N&ote:"), m_noteEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // button() returns null for a button the box was not built with, so these lines depend on the
    // flags passed above.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_nameEdit->setFocus(Qt::OtherFocusReason);
    // Settled before the window exists: a size limit changed on a shown window goes to the
    // window system again, which not every platform supports.
    ensurePolished();
    setFixedSize(sizeHint());
}

// Outer white space is dropped and inner spaces stay: "  Depot 4 " gives "Depot 4", and a field of
// blanks gives an empty text.
QString SiteDialog::Name() const {
    return m_nameEdit->text().trimmed();
}

QString SiteDialog::Note() const {
    return m_noteEdit->text().trimmed();
}

}  // namespace vexor
