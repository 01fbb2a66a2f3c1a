// The text fields' platform on the host's window (see WindowFieldPlatform.h).
#include "host/WindowFieldPlatform.h"

void WindowFieldPlatform::startTextInput() {
    if (target) SDL_StartTextInput(target);
}

void WindowFieldPlatform::stopTextInput() {
    if (target) SDL_StopTextInput(target);
    if (!fieldArea) return;
    fieldArea.reset();
    applyArea();
}

void WindowFieldPlatform::placeTextInput(int x, int y, int w, int h, int cursor) {
    fieldArea = Area{{x, y, w, h}, cursor};
    applyArea();
}

void WindowFieldPlatform::setProgramArea(const SDL_Rect& area, int cursor) {
    programArea = Area{area, cursor};
    if (!fieldArea) applyArea();
}

void WindowFieldPlatform::applyArea() {
    if (!target) return;
    const std::optional<Area>& area = fieldArea ? fieldArea : programArea;
    SDL_SetTextInputArea(target, area ? &area->rect : nullptr, area ? area->cursor : 0);
}
