/*
 * Edits one table cell as an address: a line edit opens with the cell's current text selected, and
 * on commit its trimmed text is handed to the callback together with the row. The model passed to
 * setModelData is left untouched.
 */
#include "dialogs/address_delegate.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <utility>

namespace vexor {

AddressDelegate::AddressDelegate(Commit commit, QObject* parent)
    : QStyledItemDelegate(parent), m_commit(std::move(commit)) {}

QWidget* AddressDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("addressEditor"));
    editor->setAccessibleName(tr("New address"));
    // Limits characters, not values: 999.1 passes as well as 10.0.0.5. The empty last alternative
    // lets a cleared field be committed.
    editor->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{1,3}(\\.[0-9]{0,3}){0,3}|[dD][hH][cC][pP]|")), editor));
    return editor;
}

void AddressDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    static_cast<QLineEdit*>(editor)->selectAll();
}

void AddressDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    m_commit(index.row(), static_cast<QLineEdit*>(editor)->text().trimmed());
}

}  // namespace vexor
