#pragma once

#include <QDialog>

namespace vexor {

// The About box: icon, product name, maker and version, where the journal of changes is kept
// with a button that opens its folder, and an OK button.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

private:
    void OpenJournalFolder();
};

}  // namespace vexor
