// QuitRequests: what the host does when the terminal asks it to stop (Ctrl+C,
// or SIGTERM on Linux and the console closing on Windows). The first request
// becomes a quit event at the next frame and says so on standard error; a
// second one ends the process at once, with status 128 plus the signal
// number (130 for Ctrl+C), wherever the script is: stuck in a loop before
// that frame, or in the rest of the frame that handles the quit. POSIX
// signals on Linux, a console control handler on Windows.
#pragma once

namespace quitrequests {

// Takes the terminal's requests from now on; none is pending.
void install();

// Whether a first request came since install() and was not taken yet.
bool takeFirst();

}  // namespace quitrequests
