#include "window/message_line.h"

#include <QPalette>

namespace vexor {

MessageLine::MessageLine(QWidget* parent) : QLabel(parent) {
    // A long recorder name wraps rather than being cut.
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    SetTone(true);
    // A screen reader announces what appears on the message line.
    setAccessibleName(tr("Message"));
}

void MessageLine::Say(const QString& text) {
    SetTone(true);
    setText(text);
}

// Success, and work that goes on, are no problem to fix: they are drawn in the system's colours.
void MessageLine::SayDone(const QString& text) {
    SetTone(false);
    setText(text);
}

void MessageLine::SetTone(bool problem) {
    QPalette tone = palette();
    tone.setColor(QPalette::WindowText, problem ? QColor(255, 0, 0) : window()->palette().color(QPalette::WindowText));
    setPalette(tone);
}

}  // namespace vexor
