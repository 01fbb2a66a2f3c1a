// Terminal: what the host does with the terminal it was started from. It
// writes text there as UTF-8 (on Windows the console is told so), and it
// takes the terminal's requests to stop (Ctrl+C, or SIGTERM on Linux and the
// console closing on Windows). The first request
// becomes a quit event at the next frame and says so on standard error; a
// second one ends the process at once, with status 128 plus the signal
// number (130 for Ctrl+C), wherever the script is: stuck in a loop before
// that frame, or in the rest of the frame that handles the quit. POSIX
// signals on Linux, a console control handler on Windows.
#pragma once

namespace terminal {

// Sets the terminal up for the host: UTF-8 output, and its requests to stop
// taken from now on, none pending.
void setUp();

// Whether a first request to stop came since setUp() and was not taken yet.
bool takeQuitRequest();

}  // namespace terminal
