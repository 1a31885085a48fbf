// The site record: the last finished search saved as a snapshot, as a CSV of its recorders or
// as the handover report, and a saved record compared with the list, which marks what is new or
// changed since and names what is missing. Every finished search compares again.

#include "window/site_record_flow.h"

#include "dialogs/close_protocol.h"
#include "dialogs/message_dialog.h"

#include "dialogs/site_dialog.h"
#include "models/device_table_model.h"
#include "models/device_text.h"
#include "widgets/device_list_view.h"
#include "window/controls.h"

#include "platform/whole_file.h"
#include "frontend/journal_location.h"
#include "workflow/site_report.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace vexor {

namespace {

// The settings group that AskSite, OnSave and OnCompare open. It holds the site's name and note
// and the folder last used, so a value written by one of them is found by the others only under
// this same group.
constexpr char kSiteGroup[] = "SiteRecord";
// The upper bound for the height of the list of missing recorders in UpdateComparison; it limits
// the rows in view, not the rows held.
constexpr int kMissingRowsShown = 4;

// The save dialog's file types, in the order it offers them; the first is the default.
struct FormatChoice {
    // Stored untranslated, as QT_TRANSLATE_NOOP only marks the text for translation. It goes
    // through tr() wherever it is shown.
    const char* filter;
    const char* suffix;  // also the format's name for SnapshotText
};
// The order is relied on: FormatFilters keeps it, and the index of the chosen filter is used as an
// index into this table. The snapshot has to stay first, since OnCompare offers kFormats[0] as the
// type to open.
constexpr FormatChoice kFormats[] = {
    {QT_TRANSLATE_NOOP("vexor::SiteRecordFlow", "Site snapshot (*.json)"), "json"},
    {QT_TRANSLATE_NOOP("vexor::SiteRecordFlow", "Recorders as CSV (*.csv)"), "csv"},
    {QT_TRANSLATE_NOOP("vexor::SiteRecordFlow", "Handover report (*.html)"), "html"},
};

// Entry i of the result belongs to kFormats[i]; OnSave turns a selected filter back into a format
// by that position.
QStringList FormatFilters() {
    QStringList filters;
    for (const FormatChoice& choice : kFormats) {
        filters << SiteRecordFlow::tr(choice.filter);
    }
    return filters;
}

// A name typed with a known ending is written in that format, whatever type is selected;
// otherwise the selected type decides (and gave the name its ending).
const char* FormatOf(const QString& path, qsizetype filterIndex) {
    // Only what follows the last dot counts, in lower case: "site.v2.CSV" gives "csv".
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const FormatChoice& choice : kFormats) {
        if (suffix == QLatin1String(choice.suffix)) {
            return choice.suffix;
        }
    }
    // Not in the table, so it needs its own case; the file keeps the ending as typed.
    if (suffix == QLatin1String("htm")) {
        return "html";
    }
    // Reached for an unknown ending or none: "plan.txt" with filter index 1 becomes CSV. The index
    // is -1 when the filter's text was not found in the list, and the snapshot format is used
    // then.
    return filterIndex >= 0 && filterIndex < static_cast<qsizetype>(std::size(kFormats)) ? kFormats[filterIndex].suffix
                                                                                         : kFormats[0].suffix;
}

// The file name as the system spells it; paths are bytes there.
std::string SystemPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A size limit changed on a shown window goes to the window system again, which not every
// platform supports: the limits are settled before the dialog is shown.
void SettleSize(QDialog& dialog) {
    // The style has to be applied first, as the size hint read on the next line depends on it.
    dialog.ensurePolished();
    dialog.setMinimumSize(dialog.minimumSizeHint());
}

// Turns a field's key in a difference into a translated title. A key not named here is shown as it
// is, so a further field still appears in the details.
QString FieldTitle(const std::string& field) {
    if (field == "name") return SiteRecordFlow::tr("Name");
    if (field == "model") return SiteRecordFlow::tr("Model");
    if (field == "ip") return SiteRecordFlow::tr("IP");
    if (field == "netmask") return SiteRecordFlow::tr("Netmask");
    if (field == "gateway") return SiteRecordFlow::tr("Gateway");
    if (field == "mode") return SiteRecordFlow::tr("Address mode");
    if (field == "webPort") return SiteRecordFlow::tr("Web port");
    return QString::fromStdString(field);
}

// A value as the list would show it.
QString FieldValue(const std::string& field, const std::string& value) {
    if (field == "mode") {
        // A mode that SnapshotMode does not know falls through and is shown by the general rules
        // below.
        if (const auto mode = SnapshotMode(value)) return AddressModeText(*mode);
    }
    // Port 0 is worded only for this field; a "0" in another one is treated as ordinary text.
    if (field == "webPort" && value == "0") return SiteRecordFlow::tr("none");
    if (value.empty()) return SiteRecordFlow::tr("(empty)");
    // A name or model as the recorder gave it, from a record saved by any program.
    return DeviceText(value);
}

// Builds the details for a changed recorder's mark: a heading, then one line per changed field. A
// web port that goes from "80" to "0" gives a line ending in "→ none".
QString ChangedDetails(const RecorderDifference& difference) {
    QStringList lines{SiteRecordFlow::tr("Changed since the saved record:")};
    for (const FieldChange& change : difference.fields) {
        // All three texts go into one arg() call, which replaces in a single pass. With chained
        // calls, a "%2" inside a recorder's name would be taken for a placeholder.
        lines << SiteRecordFlow::tr("%1: %2 → %3")
                     .arg(FieldTitle(change.field), FieldValue(change.field, change.before),
                          FieldValue(change.field, change.after));
    }
    return lines.join(u'\n');
}

// The MACs that UpdateComparison may count and mark. Recorders in the snapshot without the listed
// flag are left out, and a repeated MAC counts once.
std::set<std::string> ListedMacs(const SiteSnapshot& snapshot) {
    std::set<std::string> listed;
    for (const SnapshotRecorder& recorder : snapshot.recorders) {
        if (recorder.listed) listed.insert(recorder.mac);
    }
    return listed;
}

QString TakenText(const std::string& takenAt) {
    // The time is converted to the local zone and the user's short format. Text that does not
    // parse as an ISO date is shown unchanged rather than dropped.
    const QDateTime taken = QDateTime::fromString(QString::fromStdString(takenAt), Qt::ISODateWithMs);
    return taken.isValid() ? QLocale().toString(taken.toLocalTime(), QLocale::ShortFormat)
                           : QString::fromStdString(takenAt);
}

}  // namespace

// `window` becomes the QObject parent, and `close` is kept as a reference, so it has to outlive
// this object.
SiteRecordFlow::SiteRecordFlow(QWidget* window, DeviceTableModel* devices, DeviceListView* list,
                               const CloseProtocol& close, RunModal runModal, std::string startedAt)
    : QObject(window),
      m_window(window),
      m_devices(devices),
      m_list(list),
      m_close(close),
      m_runModal(std::move(runModal)),
      m_startedAt(std::move(startedAt)) {
    // Has to come first: the connections and Settle below use the widgets it creates.
    CreateControls(window);
    connect(m_saveButton, &QPushButton::clicked, this, &SiteRecordFlow::OnSave);
    connect(m_compareButton, &QPushButton::clicked, this, &SiteRecordFlow::OnCompare);
    connect(m_clearButton, &QPushButton::clicked, this, &SiteRecordFlow::OnClear);
    // Sets the buttons and the panel to match the start. m_state is already NoSearch, so no
    // StateChanged is emitted here.
    Settle();
}

void SiteRecordFlow::CreateControls(QWidget* window) {
    m_saveButton = MakeButton(tr("Sa&ve site record…"), "saveRecordButton", kIdSaveRecord, window);
    m_saveButton->setToolTip(
        tr("Save the recorders of the last search and today's changes as a snapshot, a CSV or a handover report"));
    // Short, as the buttons of the column share the width of the widest.
    m_compareButton = MakeButton(tr("Co&mpare record…"), "compareRecordButton", kIdCompareRecord, window);
    m_compareButton->setToolTip(tr("Compare with a saved site record: what is new, changed or missing since"));

    m_panel = new QWidget(window);
    m_panel->setObjectName(QStringLiteral("comparisonPanel"));
    m_comparisonText = new QLabel(m_panel);
    m_comparisonText->setObjectName(QStringLiteral("comparisonText"));
    // The text contains the site's name and the file's name; plain text keeps characters such as
    // "<" in them from being read as markup.
    m_comparisonText->setTextFormat(Qt::PlainText);
    m_comparisonText->setWordWrap(true);
    m_comparisonText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_comparisonText->setAccessibleName(tr("Comparison"));
    m_clearButton =
        MakeButton(tr("C&lear comparison"), "clearComparisonButton", kIdClearComparison, m_panel);
    m_missingLabel = new QLabel(m_panel);
    m_missingLabel->setObjectName(QStringLiteral("missingLabel"));
    m_missingList = new QTreeWidget(m_panel);
    m_missingList->setObjectName(QStringLiteral("missingList"));
    m_missingList->setAccessibleName(tr("Recorders missing since the saved record"));
    m_missingList->setRootIsDecorated(false);
    m_missingList->setUniformRowHeights(true);
    m_missingList->setHeaderLabels({tr("Name"), tr("MAC"), tr("Last address")});
    m_missingList->header()->setStretchLastSection(true);
    m_missingLabel->setBuddy(m_missingList);

    auto* top = new QHBoxLayout;
    top->addWidget(m_comparisonText, 1);
    top->addWidget(m_clearButton, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_missingLabel);
    layout->addWidget(m_missingList);
    m_panel->hide();
}

// Looks at the state alone; Settle adds the condition that the window is not closing.
bool SiteRecordFlow::RecordButtonsEnabled(State state) {
    return state == State::Recorded || state == State::Compared;
}

// The panel also shows in ComparedNoSearch, where Save and Compare are disabled, so the comparison
// can still be cleared while no finished search is there.
bool SiteRecordFlow::PanelShown(State state) {
    return state == State::ComparedNoSearch || state == State::Compared;
}

// Drops the search but keeps the compared record: Compared becomes ComparedNoSearch, Recorded
// becomes NoSearch. The comparison itself is made again only in SearchEnded or Compare.
void SiteRecordFlow::ListEmptied() {
    m_lastSearch.reset();
    Settle();
}

void SiteRecordFlow::SearchEnded(std::optional<SiteSnapshot> snapshot) {
    m_lastSearch = std::move(snapshot);
    // Settle runs first so that the panel is already set visible when UpdateComparison fills it
    // and asks for room. A slot on StateChanged therefore runs before the new marks and counts are
    // in place.
    Settle();
    UpdateComparison();
}

void SiteRecordFlow::Compare(std::optional<SiteSnapshot> record, const QString& fileName) {
    m_comparedRecord = std::move(record);
    // The file name is kept only together with a record; with none, the argument is ignored.
    m_comparedFile = m_comparedRecord ? fileName : QString();
    Settle();
    UpdateComparison();
}

// The state follows from what is kept, and the controls from the state alone.
void SiteRecordFlow::Settle() {
    State state = State::NoSearch;
    if (m_comparedRecord) {
        state = m_lastSearch ? State::Compared : State::ComparedNoSearch;
    } else if (m_lastSearch) {
        state = State::Recorded;
    }
    // Closing is not part of the state, so the buttons take it into account only when this runs.
    // OnSave and OnCompare check it again themselves.
    const bool record = RecordButtonsEnabled(state) && !m_close.Closing();
    m_saveButton->setEnabled(record);
    m_compareButton->setEnabled(record);
    m_panel->setVisible(PanelShown(state));
    // Emitted only on a real change, after the controls are set and m_state is assigned, so that a
    // slot calling Current() gets the new state.
    if (state != m_state) {
        m_state = state;
        emit StateChanged(state);
    }
}

int SiteRecordFlow::ShowMessage(const QString& text) {
    MessageDialog box(text, m_window);
    // The box lives on the stack, so m_runModal must not return before the box is done with.
    return m_runModal(box);
}


// Asks for the site's name and note until they are accepted once; after that it returns true
// without a prompt. A cancelled prompt stores nothing and leaves m_siteAsked false, so the next
// save asks again.
bool SiteRecordFlow::AskSite() {
    if (m_siteAsked) {
        return true;
    }
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSiteGroup));
    SiteDialog dialog(settings.value(QStringLiteral("name")).toString(),
                      settings.value(QStringLiteral("note")).toString(), m_window);
    // The window may have started to close while the prompt was open, so an accepted prompt alone
    // is not enough.
    if (m_runModal(dialog) != QDialog::Accepted || m_close.Closing()) {
        return false;
    }
    // OnSave reads both values back from the settings, and they also prefill the prompt in a later
    // window.
    settings.setValue(QStringLiteral("name"), dialog.Name());
    settings.setValue(QStringLiteral("note"), dialog.Note());
    m_siteAsked = true;
    return true;
}

// Reads the journal from m_startedAt on. `note` is set only when something could not be read; a
// missing journal path gives no entries and no note. An error costs the record all its changes,
// while warnings cost it just the unreadable lines.
std::vector<JournalEntry> SiteRecordFlow::ChangesSinceStart(QString& note) const {
    const QString path = JournalPath();
    if (path.isEmpty()) {
        return {};
    }
    JournalRead journal = ReadJournal(SystemPath(path), m_startedAt);
    if (!journal.error.empty()) {
        note = tr("The journal of changes could not be read (%1); the record lists no changes.")
                   .arg(QString::fromStdString(journal.error));
        return {};
    }
    if (!journal.warnings.empty()) {
        note = tr("%n line(s) of the journal could not be read and are left out of the record.", nullptr,
                  static_cast<int>(journal.warnings.size()));
    }
    // The explicit move is needed, as returning a member of a local object would copy it.
    return std::move(journal.entries);
}

void SiteRecordFlow::OnSave() {
    // AskSite stands last because it opens a prompt: without a finished search, or while closing,
    // the user is not asked.
    if (!m_lastSearch || m_close.Closing() || !AskSite()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSiteGroup));
    const QStringList filters = FormatFilters();
    QFileDialog dialog(m_window, tr("Save site record"));
    dialog.setObjectName(QStringLiteral("saveRecordDialog"));
    // With Qt's own dialog the widget itself is shown, so the minimum size set by SettleSize
    // applies to it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromLatin1(kFormats[0].suffix));
    // Keeps the suffix added to a bare name in step with the selected type. Without this, a name
    // typed after choosing CSV would still get ".json", and FormatOf would go by that ending.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
        const qsizetype index = filters.indexOf(filter);
        if (index >= 0) dialog.setDefaultSuffix(QString::fromLatin1(kFormats[index].suffix));
    });
    dialog.setDirectory(settings.value(QStringLiteral("folder"), QDir::homePath()).toString());
    // The suggested name has no ending, so the dialog's default suffix supplies it.
    dialog.selectFile(tr("site-record-%1").arg(QDate::currentDate().toString(Qt::ISODate)));
    SettleSize(dialog);
    // Events are handled while the dialog is open, so a new search may have called ListEmptied
    // meanwhile. m_lastSearch is checked again because it is dereferenced below.
    if (m_runModal(dialog) != QDialog::Accepted || m_close.Closing() || dialog.selectedFiles().isEmpty() || !m_lastSearch) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    // A copy: the site's name, note and changes belong to the saved file and must not get into the
    // snapshot used for comparisons.
    SiteSnapshot record = *m_lastSearch;
    record.siteName = settings.value(QStringLiteral("name")).toString().toStdString();
    record.siteNote = settings.value(QStringLiteral("note")).toString().toStdString();
    QString note;
    record.changes = ChangesSinceStart(note);
    const char* format = FormatOf(path, filters.indexOf(dialog.selectedNameFilter()));
    // Whole or not at all: a file saved before under this name stays as it was on a failure.
    if (const std::string error = WriteWholeFile(SystemPath(path), SnapshotText(record, format)); !error.empty()) {
        ShowMessage(tr("The site record was not saved: %1").arg(QString::fromStdString(error)));
        return;
    }
    // Remembered only after a successful write; OnCompare starts in the same folder.
    settings.setValue(QStringLiteral("folder"), QFileInfo(path).absolutePath());
    const QString saved = tr("Site record saved to %1.").arg(QDir::toNativeSeparators(path));
    if (note.isEmpty()) {
        emit Said(saved, false);
    } else {
        // The file was saved, but the line is flagged as a problem because changes are absent from
        // the record.
        emit Said(saved + u'\n' + note, true);
    }
}

void SiteRecordFlow::OnCompare() {
    if (!m_lastSearch || m_close.Closing()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSiteGroup));
    QFileDialog dialog(m_window, tr("Compare with a saved record"));
    dialog.setObjectName(QStringLiteral("compareRecordDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr(kFormats[0].filter), tr("All files (*)")});
    dialog.setDirectory(settings.value(QStringLiteral("folder"), QDir::homePath()).toString());
    SettleSize(dialog);
    // Unlike OnSave, this does not check m_lastSearch again: if the search has gone meanwhile,
    // Compare settles on ComparedNoSearch and the next finished search is compared.
    if (m_runModal(dialog) != QDialog::Accepted || m_close.Closing() || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    SnapshotRead read = ReadSnapshotFile(SystemPath(path));
    // A file that cannot be read leaves the current comparison and the remembered folder as they
    // were.
    if (!read.snapshot) {
        ShowMessage(QString::fromStdString(read.error));
        return;
    }
    settings.setValue(QStringLiteral("folder"), QFileInfo(path).absolutePath());
    Compare(std::move(read.snapshot), QFileInfo(path).fileName());
}

void SiteRecordFlow::OnClear() {
    Compare(std::nullopt, QString());
    // Compare has just hidden the panel together with the Clear button, so the focus is given a
    // definite place.
    m_list->setFocus(Qt::OtherFocusReason);
}

// The window compares what its list shows: recorders of the models listed by default, in the
// saved record or now.
void SiteRecordFlow::UpdateComparison() {
    // Emptied before any of the returns below, so that no rows of an earlier comparison remain.
    m_missingList->clear();
    if (!m_comparedRecord) {
        m_devices->SetMarks({});
        m_list->setColumnHidden(DeviceTableModel::Comparison, true);
        return;
    }
    const QString site = QString::fromStdString(m_comparedRecord->siteName);
    const QString source = site.isEmpty() ? m_comparedFile : tr("%1 (%2)").arg(site, m_comparedFile);
    const QString taken = TakenText(m_comparedRecord->takenAt);
    m_list->setColumnHidden(DeviceTableModel::Comparison, false);
    // The column stays visible here with no marks in it, and the counts wait for the next finished
    // search.
    if (!m_lastSearch) {
        m_devices->SetMarks({});
        m_comparisonText->setText(tr("Compared with %1, taken %2: no finished search to compare.").arg(source, taken));
        m_missingLabel->hide();
        m_missingList->hide();
        return;
    }
    const std::set<std::string> listedBefore = ListedMacs(*m_comparedRecord);
    const std::set<std::string> listedNow = ListedMacs(*m_lastSearch);
    // The pointers lead into m_comparedRecord, which must not change while the map is in use. Of
    // several recorders with one MAC, the first is kept.
    std::map<std::string, const SnapshotRecorder*> before;
    for (const SnapshotRecorder& recorder : m_comparedRecord->recorders) before.emplace(recorder.mac, &recorder);

    QHash<QString, DeviceTableModel::Mark> marks;
    int changed = 0;
    int missing = 0;
    for (const RecorderDifference& difference : DiffSnapshots(*m_comparedRecord, *m_lastSearch).differences) {
        const QString mac = QString::fromStdString(difference.mac);
        switch (difference.kind) {
            case RecorderDifference::Kind::Added:
                if (listedNow.count(difference.mac) != 0) {
                    marks.insert(mac, {DeviceTableModel::Mark::Kind::New, tr("Not in the saved record.")});
                }
                break;
            case RecorderDifference::Kind::Changed:
                // Listed on either side is enough, so a recorder that the list no longer shows
                // because its model changed still counts as changed.
                if (listedNow.count(difference.mac) != 0 || listedBefore.count(difference.mac) != 0) {
                    marks.insert(mac, {DeviceTableModel::Mark::Kind::Changed, ChangedDetails(difference)});
                    ++changed;
                }
                break;
            case RecorderDifference::Kind::Missing:
                if (listedBefore.count(difference.mac) != 0) {
                    // at() finds the entry, since listedBefore and this map are built from the
                    // same recorders.
                    const SnapshotRecorder& last = *before.at(difference.mac);
                    auto* item = new QTreeWidgetItem(m_missingList,
                                                     {DeviceText(last.name), mac, QString::fromStdString(last.ip)});
                    item->setToolTip(0, item->text(0));
                    ++missing;
                }
                break;
        }
    }
    // Marks are either New or Changed, so the rest are new: 5 marks with 3 changed leave 2. This
    // relies on one difference per MAC, as a second one would replace the first mark.
    const int added = static_cast<int>(marks.size()) - changed;
    int unchanged = 0;
    // Counted from the listed recorders without a mark: 10 listed, 4 of them marked, gives 6.
    // Subtracting the totals could differ, as a changed recorder need not be listed now. It has to
    // happen before the marks are moved away below.
    for (const std::string& mac : listedNow) {
        unchanged += marks.contains(QString::fromStdString(mac)) ? 0 : 1;
    }
    m_devices->SetMarks(std::move(marks));
    m_comparisonText->setText(tr("Compared with %1, taken %2: %3 new, %4 changed, %5 missing, %6 unchanged.")
                                  .arg(source, taken)
                                  .arg(added)
                                  .arg(changed)
                                  .arg(missing)
                                  .arg(unchanged));
    m_missingLabel->setText(tr("Missing since the saved record (%n):", nullptr, missing));
    m_missingList->header()->resizeSections(QHeaderView::ResizeToContents);
    // As high as its rows, up to a few; more scroll, so that the list of recorders keeps its
    // room.
    const int rows = std::clamp(missing, 1, kMissingRowsShown);
    // Without a row there is no size hint to use, so the height is estimated from the font.
    const int rowHeight = m_missingList->sizeHintForRow(0) > 0 ? m_missingList->sizeHintForRow(0)
                                                               : m_missingList->fontMetrics().height() + 4;
    // Header, rows and both frame edges: a header of 24, 4 rows of 20 and a frame of 1 give 24 +
    // 80 + 2 = 106.
    m_missingList->setFixedHeight(m_missingList->header()->sizeHint().height() + rows * rowHeight +
                                  2 * m_missingList->frameWidth());
    m_missingLabel->setVisible(missing > 0);
    m_missingList->setVisible(missing > 0);
    // Comes last, when the height and visibility are final, so that the window measures the panel
    // as it will be shown.
    emit ContentsGrew();
}

}  // namespace vexor
