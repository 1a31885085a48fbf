#pragma once

#include <QDialog>
#include <QString>

namespace vexor {

// A question with Yes and No, and a line under it that says what Yes does. No is the default
// and has the focus, and Escape and the close box answer No, so that a stray Enter never goes
// ahead. Its size is settled before it shows.
class QuestionDialog : public QDialog {
    Q_OBJECT

public:
    // `name` is the object name by which people and tools find this question.
    QuestionDialog(const char* name, const QString& title, const QString& text, const QString& detail,
                   QWidget* parent = nullptr);
};

}  // namespace vexor
