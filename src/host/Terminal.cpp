// The terminal (see Terminal.h). The handlers of its requests to stop run
// outside the frame loop (a signal handler on Linux, a thread of the
// system's on Windows), so they only set a flag, write the notice and end
// the process.
#include "host/Terminal.h"

#include <csignal>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace terminal {
namespace {

// 0: none; 1: the first came; 2: the first was taken.
volatile std::sig_atomic_t pending = 0;

// What the first one says on standard error: a script stuck in a frame would
// otherwise seem to ignore it.
constexpr char NOTICE[] = "Stopping after the current frame (Ctrl+C again stops at once)\n";

void writeNotice();

// The first request is noted, a second one ends the process.
void request(int signalNumber) {
    if (pending) _exit(128 + signalNumber);
    pending = 1;
    writeNotice();
}

#ifdef _WIN32

void writeNotice() {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), NOTICE, sizeof NOTICE - 1, &written, nullptr);
}

// Ctrl+C and Ctrl+Break count as SIGINT, the console closing as SIGTERM.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: request(SIGINT); return TRUE;
        case CTRL_CLOSE_EVENT: request(SIGTERM); return TRUE;
        default: return FALSE;
    }
}

// The console shows what the host writes as UTF-8, as a Linux terminal does.
void installHandlers() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

#else

// write() is safe in a signal handler; a notice that cannot be written is
// left out.
void writeNotice() { [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, NOTICE, sizeof NOTICE - 1); }

void onSignal(int signalNumber) { request(signalNumber); }

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

#endif

}  // namespace

void setUp() {
    pending = 0;
    installHandlers();
}

bool takeQuitRequest() {
    if (pending != 1) return false;
    pending = 2;
    return true;
}

}  // namespace terminal
