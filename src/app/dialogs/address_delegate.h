#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace vexor {

// The new address of a plan line, typed in its cell: digits and dots (or "dhcp") only, and what
// is typed goes to the window, which takes it or says why not.
class AddressDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using Commit = std::function<void(int row, const QString& text)>;
    AddressDelegate(Commit commit, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    Commit m_commit;
};

}  // namespace vexor
