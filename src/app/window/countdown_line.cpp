/*
 * Shows a countdown driven by a repeating timer, or a fixed text that ends the count.
 */
#include "window/countdown_line.h"

#include <QTimer>

#include <algorithm>

namespace vexor {

CountdownLine::CountdownLine(std::chrono::milliseconds settle, std::chrono::milliseconds tick, QWidget* parent)
    : QLabel(parent), m_timer(new QTimer(this)) {
    setTextFormat(Qt::PlainText);
    // Ticks are seconds but in tests; the count is of whole ticks.
    const auto settleMs = std::max<std::chrono::milliseconds::rep>(0, settle.count());
    // At least 1, since it divides below.
    const auto tickMs = std::max<std::chrono::milliseconds::rep>(1, tick.count());
    // Rounds up so a partial tick counts: 2500 ms at 1000 ms gives 3499 / 1000 = 3.
    m_start = static_cast<int>((settleMs + tickMs - 1) / tickMs);
    m_timer->setObjectName(QStringLiteral("countdownTimer"));
    m_timer->setInterval(static_cast<int>(tick.count()));
    connect(m_timer, &QTimer::timeout, this, &CountdownLine::Tick);
}

QString CountdownLine::Text(int count) {
    return tr("Please wait while setting. remain %1 seconds").arg(count);
}

void CountdownLine::Restart() {
    // The old text stays until the first timeout, which shows m_start itself.
    m_count = m_start;
    m_timer->start();
}

void CountdownLine::Stop() {
    m_timer->stop();
}

void CountdownLine::Show(const QString& text) {
    // A timer left running would overwrite the text at its next tick.
    Stop();
    setText(text);
}

void CountdownLine::Tick() {
    setText(Text(m_count));
    // The count holds at 0 while the timer runs on until Stop.
    if (m_count > 0) {
        --m_count;
    }
}

}  // namespace vexor
