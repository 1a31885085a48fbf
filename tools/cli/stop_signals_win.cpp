#include "stop_signals.h"

#include <windows.h>

#include <condition_variable>
#include <csignal>

namespace vexor::cli {
namespace {

// Windows gives a console program some five seconds after its window is closed, or the user
// logs off or the machine shuts down, before it ends the process; a little less is taken here.
constexpr DWORD kCloseGraceMs = 4500;

// A console event that came and has not been taken by a waiter yet; kTaken once one was.
constexpr int kTaken = -1;

struct Pending {
    std::mutex lock;
    std::condition_variable wake;
    int signal = 0;  // guarded by lock
};

// Never destroyed: the system may call the handler on a thread of its own while the process
// is ending.
Pending& ConsoleEvents() {
    static auto* pending = new Pending;
    return *pending;
}

// Ctrl-C and Ctrl-Break stand for SIGINT, as a terminal's Ctrl-C does; a console closed, a
// logoff or a shutdown for SIGTERM, as a system going down sends it. The command then ends as
// for those signals: the same report, failed plan, journal and exit code.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            signal = SIGINT;
            break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            signal = SIGTERM;
            break;
        default:
            return FALSE;
    }
    Pending& pending = ConsoleEvents();
    {
        std::lock_guard guard(pending.lock);
        if (pending.signal == 0) pending.signal = signal;
    }
    pending.wake.notify_all();
    // Returning from these ends the process at once. Held here, the command has its few seconds
    // to write what it did; the process ends when the command returns, this thread with it.
    if (signal == SIGTERM) Sleep(kCloseGraceMs);
    return TRUE;
}

}  // namespace

// Where the program was started with Ctrl-C ignored (a background process group), the system
// does not call the handler for it, as a POSIX program keeps SIGINT ignored.
void BlockStopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignalWaiter::StopSignalWaiter(std::function<void(int)> onStop)
    : onStop_(std::move(onStop)), thread_(&StopSignalWaiter::Wait, this) {}

StopSignalWaiter::~StopSignalWaiter() {
    Pending& pending = ConsoleEvents();
    {
        std::lock_guard guard(pending.lock);
        closing_ = true;
    }
    pending.wake.notify_all();
    thread_.join();
}

void StopSignalWaiter::Wait() {
    Pending& pending = ConsoleEvents();
    int signal = 0;
    {
        std::unique_lock guard(pending.lock);
        pending.wake.wait(guard, [&] { return closing_.load() || pending.signal > 0; });
        if (closing_) return;
        signal = pending.signal;
        pending.signal = kTaken;
    }
    onStop_(signal);
}

}  // namespace vexor::cli
