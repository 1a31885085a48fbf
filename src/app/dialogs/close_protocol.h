#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <initializer_list>

class QDialog;
class QWidget;

namespace vexor {

class Session;

// The one way a window that runs work is closed: the main window, Assign addresses, and any
// dialog that runs work to come.
//
// - Closing while work runs asks first, in a question that says what will be stopped and what
//   is kept. No, the default, leaves the work running and the window open.
// - Yes stops the work gently: nothing more is sent, and the journal of changes keeps its
//   record of how each change ended.
// - Once the window closes, nothing new starts (Closing()), the prompts and questions it has
//   open end first, and each worker's last word is taken with the window still painting and
//   taking input, for at most kWorkerBound per worker: no close holds the window longer.
// - A second close while the first is under way changes nothing.
class CloseProtocol {
public:
    // Each worker, once told to stop, ends within this bound; the window keeps answering.
    static constexpr std::chrono::milliseconds kWorkerBound{2000};

    // What closing now would do to the work that runs, as the question says it.
    struct Stake {
        QString question;  // "Stop … and close?"
        QString stopped;   // what ends
        QString kept;      // what stays
    };

    bool Closing() const { return m_closing; }

    // Asks over `window` through `runModal` (the window's own, so that a close from outside
    // ends the question first); true for Yes. False for No, and when the window began closing
    // while the question was open.
    bool AskToStop(QWidget& window, const QString& title, const Stake& stake,
                   const std::function<int(QDialog&)>& runModal) const;

    // From here on Closing() is true. The dialogs `window` has open end (each caller of a modal
    // run finds Closing() set and does nothing more), `stop` tells the work to end, and the
    // sessions' workers are waited for within the bound. True when no worker is left.
    bool Close(QWidget& window, const std::function<void()>& stop, std::initializer_list<Session*> sessions);
    // The window is being destroyed: nothing more starts, without the rest of a close.
    void MarkClosing() { m_closing = true; }

private:
    bool m_closing = false;
};

}  // namespace vexor
