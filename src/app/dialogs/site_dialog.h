#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace vexor {

// Asks for the site's name and a note once, before the first site record is saved; both may
// stay empty. The texts start as they were last given.
class SiteDialog : public QDialog {
    Q_OBJECT

public:
    SiteDialog(const QString& name, const QString& note, QWidget* parent = nullptr);

    QString Name() const;
    QString Note() const;

private:
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_noteEdit = nullptr;
};

}  // namespace vexor
