#pragma once

#include <QLabel>
#include <QString>

namespace vexor {

// The window's message line: a problem in red; a success, or what the window waits for, in the
// system's colours.
class MessageLine : public QLabel {
    Q_OBJECT

public:
    explicit MessageLine(QWidget* parent = nullptr);

    void Say(const QString& text);
    void SayDone(const QString& text);

private:
    void SetTone(bool problem);
};

}  // namespace vexor
