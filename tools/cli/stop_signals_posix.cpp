#include "stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace vexor::cli {
namespace {

// SIGINT stays ignored where the program was started with it ignored, as a background
// job of a script is (blocked, it would be queued and taken after all). SIGTERM is
// always taken: it is also how the waiter is woken to end.
sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    struct sigaction interrupt {};
    if (sigaction(SIGINT, nullptr, &interrupt) != 0 || interrupt.sa_handler != SIG_IGN) sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void BlockStopSignals() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignalWaiter::StopSignalWaiter(std::function<void(int)> onStop)
    : onStop_(std::move(onStop)), thread_(&StopSignalWaiter::Wait, this) {}

StopSignalWaiter::~StopSignalWaiter() {
    closing_ = true;
    // The waiting thread takes this one too, sees `closing_` and ends; a thread that
    // has ended already ignores it.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void StopSignalWaiter::Wait() {
    const sigset_t set = StopSet();
    int signal = 0;
    if (sigwait(&set, &signal) != 0 || closing_) return;
    onStop_(signal);
}

}  // namespace vexor::cli
