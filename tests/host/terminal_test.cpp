// The terminal's requests to stop, as POSIX signals: the first becomes a
// quit event, a second ends the process, in-process and in the real binary.
// (On Windows the console control handler takes their place; tests/windows
// presses Ctrl+C there under Wine.)
#include "support/ApplicationTestPeer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

class TerminalTest : public HostTest {};

// The first terminal signal becomes a quit event; a second one ends the
// process even when the first one's quit has already been handled, as a
// script hanging in the rest of that frame needs.
TEST_F(TerminalTest, ASecondSignalEndsTheProcessAfterTheFirstQuitWasHandled) {
    EXPECT_EXIT(
        {
            raise(SIGINT);
            app.handleEvents();
            if (app.isRunning()) std::_Exit(3);
            raise(SIGINT);
            std::_Exit(4);
        },
        testing::ExitedWithCode(128 + SIGINT), "");
}

// The real binary under terminal signals (its standard output and error
// read as one stream). Every wait has a deadline and
// fails the test when it passes; a host still running at the end of a test
// is killed.
class HostProcess {
public:
    explicit HostProcess(const std::string& script) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::string binary = LUAHOST_BINARY;
        std::string path = script;
        char* argv[] = {binary.data(), path.data(), nullptr};
        setenv("SDL_VIDEO_DRIVER", "dummy", 1);
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        out = pipeFds[0];
    }

    ~HostProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }

    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Whether the host prints `line` before its output ends or the deadline
    // passes.
    bool printsLine(const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
        char buffer[256];
        while (seen.find(line) == std::string::npos) {
            pollfd ready{out, POLLIN, 0};
            const int waited = poll(&ready, 1, millisecondsUntil(deadline));
            if (waited < 0 && errno == EINTR) continue;
            if (waited <= 0) return false;
            const ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Sends `signalNumber` and returns once the host has taken it off its
    // pending signals (its handler runs, or has run); false if it is still
    // pending at the deadline. A second signal of the same kind sent
    // before that would merge with the first.
    bool signalAndWaitTillTaken(int signalNumber) {
        if (kill(pid, signalNumber) != 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
        while (isPending(signalNumber)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Exit status (1000 plus the signal for a killed host), or -1 when the
    // host has not ended by the deadline.
    int exitStatus() {
        const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

private:
    static constexpr std::chrono::seconds DEADLINE{10};

    static int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    // Whether the signal waits in the process's or its main thread's
    // pending set ("ShdPnd" and "SigPnd" in /proc, masks in hex).
    bool isPending(int signalNumber) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        const unsigned long long bit = 1ull << (signalNumber - 1);
        std::string line;
        while (std::getline(status, line)) {
            const bool pendingSet = line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0;
            if (pendingSet && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
        }
        return false;
    }

    pid_t pid = -1;
    int out = -1;
    std::string seen;
};

TEST(HostSignals, TheFirstSignalQuitsCleanly) {
    HostProcess host(std::string(LUAHOST_FIXTURES) + "/print_each_frame.lua");
    ASSERT_TRUE(host.printsLine("[Lua] frame"));
    ASSERT_TRUE(host.signalAndWaitTillTaken(SIGTERM));
    EXPECT_EQ(host.exitStatus(), 0);
}

// The second signal is sent only once the first has been taken, so the two
// cannot merge into one, however the processes are scheduled.
TEST(HostSignals, ASecondSignalEndsAStuckScript) {
    HostProcess host(std::string(LUAHOST_FIXTURES) + "/endless_loop.lua");
    ASSERT_TRUE(host.printsLine("[Lua] looping"));
    ASSERT_TRUE(host.signalAndWaitTillTaken(SIGINT));
    EXPECT_TRUE(host.printsLine("Stopping after the current frame (Ctrl+C again stops at once)\n"));
    ASSERT_TRUE(host.signalAndWaitTillTaken(SIGINT));
    EXPECT_EQ(host.exitStatus(), 128 + SIGINT);
}

}  // namespace
