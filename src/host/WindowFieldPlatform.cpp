// The text fields' platform on the host's window (see WindowFieldPlatform.h).
#include "host/WindowFieldPlatform.h"

void WindowFieldPlatform::startTextInput() {
    if (target) SDL_StartTextInput(target);
}

void WindowFieldPlatform::stopTextInput() {
    if (target) SDL_StopTextInput(target);
}
