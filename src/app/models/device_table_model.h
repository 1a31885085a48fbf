#pragma once

#include "discovery/device_view.h"
#include "workflow/site_model.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QString>

#include <set>
#include <string>
#include <vector>

namespace vexor {

// The recorders the window's searches have seen, one row each, known by hardware address. The
// rows follow the site model, which calls a recorder gone only after it missed
// kSearchesMissedToGone finished searches in a row: a reply adds its recorder at once or, where
// the site model takes it as a change, brings its row up to date, and a finished search leaves
// the recorders of its table, in its order, each as the table has it, followed by those it
// missed and that are not gone yet, which say so in words.
class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Comparison is shown only while the list is compared with a saved site record.
    enum Column {
        Name,
        Ip,
        Netmask,
        Gateway,
        Mac,
        Model,
        AddressMode,
        Protocol,
        WebPort,
        Interface,
        Comparison,
        ColumnCount
    };
    enum Role {
        MacRole = Qt::UserRole,  // the row's hardware address, in every column
        SortRole,                // numbers for the address, port and protocol columns
        RecorderRole,            // whether the row is of the models listed by default, in every column
    };

    // How a recorder differs from a saved site record.
    struct Mark {
        enum class Kind { New, Changed };
        Kind kind = Kind::Changed;
        QString details;  // the tooltip: for a changed one, each field as old → new
    };

    explicit DeviceTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Forgets every recorder: the next search starts from an empty list.
    void Clear();
    // Replies of the search that runs, as they arrive.
    void OnReplies(const std::vector<DeviceView>& replies);
    // The table of the search that ended; an empty one for a search that could not run or was
    // cut short. Rows that stay are brought up to date and put in order in place, so that a
    // selection and the scroll position survive.
    void OnSearchDone(const std::vector<DeviceView>& table);
    // The marks of a comparison, by hardware address; they outlive Clear, so that the rows of
    // the next search are marked as they come. Empty: no comparison.
    void SetMarks(QHash<QString, Mark> marks);
    // -1 when no row has that hardware address.
    int RowOfMac(const QString& mac) const;
    // The recorder's name as the list shows it, or its hardware address when it has none or is
    // not listed.
    QString NameOf(const QString& mac) const;
    // Whether the last finished search missed the recorder of that row, which is still listed.
    bool Missed(int row) const;
    // Valid for 0 <= row < rowCount().
    const DeviceView& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

private:
    QVariant DisplayText(const DeviceView& row, int column) const;
    QVariant SortKey(const DeviceView& row, int column) const;
    QVariant MarkData(const DeviceView& row, int role) const;
    void Apply(const std::vector<SiteEvent>& events);
    void Update(int row, const DeviceView& device);
    void Remove(std::vector<int> rows);
    void Arrange(const std::vector<DeviceView>& table);
    void RebuildIndex();
    void MarkMissed();

    SiteModel m_site;
    // The hardware addresses of the rows the last finished search missed.
    std::set<std::string> m_missed;
    std::vector<DeviceView> m_rows;
    QHash<QString, int> m_rowOfMac;
    QHash<QString, Mark> m_marks;
    QIcon m_newIcon;
    QIcon m_changedIcon;
};

}  // namespace vexor
