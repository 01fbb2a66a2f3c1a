// FrameCallbacks: what the host calls of the program it runs, once a frame
// and for each input event the text fields leave over. The script layer
// implements it; the host knows nothing else of scripts.
//
// Positions are window pixels. A callback cannot fail from the host's side:
// whatever goes wrong inside one is the implementation's to report.
#pragma once

#include <SDL3/SDL.h>

#include <string>

class FrameCallbacks {
public:
    virtual ~FrameCallbacks() = default;

    // The frame: `update` with the seconds since the last one, then
    // `render` between clearing the window and presenting it.
    virtual void update(float deltaTime) = 0;
    virtual void render() = 0;

    // Keys by SDL's key name, and typed text as UTF-8.
    virtual void keyDown(const std::string& keyName) = 0;
    virtual void keyUp(const std::string& keyName) = 0;
    virtual void textInput(const std::string& text) = 0;

    virtual void mouseMove(float x, float y) = 0;
    virtual void mouseDown(float x, float y, int button) = 0;
    virtual void mouseUp(float x, float y, int button) = 0;
    // The wheel's steps; `pointer` reads where the pointer is, asked only by
    // an implementation that uses it.
    virtual void mouseWheel(float wheelX, float wheelY, SDL_FPoint (*pointer)()) = 0;

    virtual void touchDown(SDL_FingerID finger, float x, float y, float pressure) = 0;
    virtual void touchUp(SDL_FingerID finger, float x, float y) = 0;
    virtual void touchMove(SDL_FingerID finger, float x, float y, float dx, float dy) = 0;
};
