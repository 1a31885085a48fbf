#pragma once

#include <QDialog>

class QLabel;

namespace vexor {

// The main window's modal message: one text, no icon, an OK button, the application's name
// as its caption.
class MessageDialog : public QDialog {
    Q_OBJECT

public:
    MessageDialog(const QString& text, QWidget* parent = nullptr);
    QString Text() const;

private:
    QLabel* m_text = nullptr;
};

}  // namespace vexor
