#pragma once

#include <QLabel>
#include <QString>

#include <chrono>

class QTimer;

namespace vexor {

// The line that counts a change's settle time down, one tick a second (shorter only in tests),
// or says what the change waits for meanwhile. Work that goes on is no problem: it is drawn in
// the system's colours.
class CountdownLine : public QLabel {
    Q_OBJECT

public:
    CountdownLine(std::chrono::milliseconds settle, std::chrono::milliseconds tick, QWidget* parent = nullptr);

    // The count the line starts from.
    int Start() const { return m_start; }
    // The line at `count`.
    static QString Text(int count);
    // Counts down from the start again.
    void Restart();
    // Stops counting, the line as it is.
    void Stop();
    // Stops counting and shows `text` (empty: nothing).
    void Show(const QString& text);

private:
    void Tick();

    QTimer* m_timer;
    int m_start = 20;
    int m_count = 0;
};

}  // namespace vexor
