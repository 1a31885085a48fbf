#pragma once

#include <QDialog>

namespace vexor {

// The About box: icon, product name, maker and version, and an OK button.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace vexor
