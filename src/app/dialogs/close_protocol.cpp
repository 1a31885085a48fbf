#include "dialogs/close_protocol.h"

#include "dialogs/question_dialog.h"
#include "session/session.h"

#include <QDialog>
#include <QWidget>

namespace vexor {

bool CloseProtocol::AskToStop(QWidget& window, const QString& title, const Stake& stake,
                              const std::function<int(QDialog&)>& runModal) const {
    if (m_closing) {
        return false;
    }
    QuestionDialog question("stopQuestion", title, stake.question,
                            stake.kept.isEmpty() ? stake.stopped : stake.stopped + u' ' + stake.kept, &window);
    return runModal(question) == QDialog::Accepted && !m_closing;
}

bool CloseProtocol::Close(QWidget& window, const std::function<void()>& stop,
                          std::initializer_list<Session*> sessions) {
    m_closing = true;
    // A prompt or question still open ends first, and one beneath it too (a login prompt may
    // open over the question whether to stop).
    for (QDialog* open : window.findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (open->isVisible()) {
            open->reject();
        }
    }
    if (stop) {
        stop();
    }
    bool idle = true;
    for (Session* session : sessions) {
        idle = session->WaitIdle(kWorkerBound) && idle;
    }
    return idle;
}

}  // namespace vexor
