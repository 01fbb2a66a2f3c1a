// Pixels on the renderers a desktop picks. Each scene is drawn through the
// script globals of a real Application on SDL's x11 video driver (a private
// Xvfb, see run.py) once with the software renderer and once with a GPU
// renderer of Mesa's, and the two are compared pixel by pixel. Text, which
// reaches the GPU as quads sampled from a glyph atlas, must come out the same
// at a fractional position as at the whole pixel the host places it on.
//
// The renderers come from LUAHOST_RENDERERS (comma-separated, set by run.py);
// LUAHOST_SKIP_<NAME> holds the reason to skip one whose driver is known to
// fail outside our code.
#include "host/Application.h"
#include "support/ApplicationTestPeer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::PixelBuffer;
using testsupport::Rgba;

// Coverage of an antialiased glyph edge is blended in 8 bits by the software
// renderer and in floats by the GPU: they may part by a few levels.
constexpr int CHANNEL_TOLERANCE = 6;

// What one scene leaves in the window: the window size it ran at and every
// pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
};

// A scene: the window size (a resize after start-up where it differs from
// 800x600), Lua that sets up fonts and fields, and Lua that draws a frame.
struct Scene {
    const char* name;
    int width;
    int height;
    std::string setup;
    std::string draw;
    // Shift held while the setup runs, so routed keys select.
    bool shiftDuringSetup = false;
    // Where `at` placed it, for failure messages.
    std::string position = "";
};

std::string loadSans(int size) {
    return "loadFont('" + std::string(testsupport::SANS_PATH) + "', " + std::to_string(size) + ")\n";
}

// Reads the frame back before it is presented.
Image readFrame(SDL_Renderer* renderer) {
    PixelBuffer read(renderer);
    SDL_RenderPresent(renderer);
    Image image;
    if (!read.ok()) {
        ADD_FAILURE() << "reading pixels failed: " << SDL_GetError();
        return image;
    }
    image.width = read.width();
    image.height = read.height();
    image.pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) image.pixels.push_back(read.at(x, y));
    return image;
}

// Draws each scene with `renderer`, one after the other in one Application
// (a GPU context costs much to make, under ASan most of all), and reads
// each frame back. A scene's field replaces the one before.
std::vector<Image> drawScenes(const std::string& renderer, const std::vector<Scene>& list) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer.c_str());
    Application app;
    ScriptRuntime script(app);
    ApplicationTestPeer peer(app, script);
    if (!app.initialize()) {
        ADD_FAILURE() << renderer << ": " << SDL_GetError();
        return std::vector<Image>(list.size());
    }
    std::vector<Image> images;
    for (const Scene& scene : list) {
        SDL_SetWindowSize(peer.window(), scene.width, scene.height);
        SDL_SyncWindow(peer.window());
        app.handleEvents();
        // The gpu renderer takes a new size at a present: one blank frame.
        SDL_RenderClear(peer.renderer());
        SDL_RenderPresent(peer.renderer());
        EXPECT_EQ(peer.exec("if field then field:destroy() field = nil end"), "");
        SDL_SetModState(scene.shiftDuringSetup ? SDL_KMOD_LSHIFT : SDL_KMOD_NONE);
        EXPECT_EQ(peer.exec(scene.setup), "") << renderer << ", " << scene.name;
        SDL_SetModState(SDL_KMOD_NONE);
        SDL_SetRenderDrawColor(peer.renderer(), 0, 0, 0, 255);
        SDL_RenderClear(peer.renderer());
        EXPECT_EQ(peer.exec(scene.draw), "") << renderer << ", " << scene.name;
        images.push_back(readFrame(peer.renderer()));
    }
    return images;
}

// The window shows red, green and blue; what a renderer keeps in the alpha
// channel of its target is never seen.
int channelDistance(const Rgba& a, const Rgba& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Empty when the images agree within `tolerance` per channel; otherwise how
// many pixels part and where the first few are.
std::string difference(const Image& actual, const Image& wanted, int tolerance) {
    std::ostringstream out;
    if (actual.width != wanted.width || actual.height != wanted.height) {
        out << "size " << actual.width << "x" << actual.height << " against " << wanted.width << "x" << wanted.height;
        return out.str();
    }
    int differing = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(actual.width) + static_cast<std::size_t>(x);
            if (channelDistance(actual.pixels[i], wanted.pixels[i]) <= tolerance) continue;
            if (++differing <= 5) {
                out << " (" << x << "," << y << "): " << actual.pixels[i] << " against " << wanted.pixels[i] << ";";
            }
        }
    }
    if (differing == 0) return std::string();
    return std::to_string(differing) + " pixels differ:" + out.str();
}

// The scene's draw code with every "@X" replaced by `x` and "@Y" by `y`, so
// one scene is drawn at a fractional position and at its whole pixel.
std::string placed(std::string code, float x, float y) {
    for (const auto& [mark, value] : {std::pair<const char*, float>{"@X", x}, {"@Y", y}}) {
        std::ostringstream number;
        number.precision(9);
        number << value;
        for (std::size_t at = code.find(mark); at != std::string::npos; at = code.find(mark, at))
            code.replace(at, 2, number.str());
    }
    return code;
}

// Whether the scene is placed by @X and @Y; one that is not (its fractions
// come from centring in a resized window) is drawn once.
bool movable(const Scene& scene) { return (scene.setup + scene.draw).find("@X") != std::string::npos; }

Scene at(const Scene& scene, float x, float y) {
    Scene copy = scene;
    copy.setup = placed(scene.setup, x, y);
    copy.draw = placed(scene.draw, x, y);
    copy.position = placed("@X,@Y", x, y);
    return copy;
}

// Scenes drawn at @X, @Y (the marks only ever get whole numbers added):
// each form of drawText and fields with a caret and a selection, also in a
// resized window; centred labels as scripts write them; and long lines of
// every kind the fields draw in parts (JSON, tab-separated values, numbers,
// Arabic, Hebrew with Latin and numbers, characters of no width), each
// viewed in its middle.
std::vector<Scene> scenes() {
    const std::string sans = loadSans(16);
    return {
        {"drawText, seven arguments", 800, 600, sans, "drawText('Copy notes', @X, @Y, 1, 1, 1, 1)"},
        {"drawText, six arguments", 800, 600, sans, "drawText('Clear all (gj)', @X, @Y, 1, 0.5, 0.2)"},
        {"drawText, sized", 800, 600, sans, "drawText('Quit now', @X, @Y, 22, 0.2, 1, 0.6, 1)"},
        {"centred labels in a resized window", 643, 457, sans,
         "local s = getWindowSize()\n"
         "for i, label in ipairs({'Add', 'Copy notes', 'Clear'}) do\n"
         "  local w = measureText(label).width\n"
         "  drawRect(20, 40 * i, 150, 30, 0.2, 0.3, 0.5, 1)\n"
         "  drawText(label, 20 + (150 - w) / 2, 40 * i + 7.5, 1, 1, 1, 1)\n"
         "  drawText(label, (s.width - w) / 2, s.height - 40 * i, 1, 1, 1, 1)\n"
         "end"},
        {"field with a selection", 800, 600,
         sans + "field = createTextWidget({x = 40, y = 50, width = 300, height = 80, multiline = true})\n"
                "field:setText('Copy notes\\nClear all')\n"
                "field:setFocus(true)\n"
                "field:setPosition(@X - 60, @Y - 10)\n"
                "for _ = 1, 6 do _routeWidgetKeyDown('Right') end",
         "field:render()", true},
        {"field with a caret in a resized window", 517, 333,
         sans + "field = createTextWidget({x = 40, y = 50, width = 200, height = 30})\n"
                "field:setText('Copy notes, then clear')\n"
                "field:setFocus(true)\n"
                "field:setPosition(@X - 60, @Y - 10)\n"
                "_routeWidgetKeyDown('End')",
         "field:render()"},
        {"long lines of every kind, each viewed in its middle", 800, 600,
         sans + "local kinds = {\n"
                "  {'', '{\"id\": 42, \"name\": \"Wolf AVAT\"}, ', 500},\n"
                "  {'', '2024-05-01\\tWolf AVAT\\t12.50\\t\\t', 700},\n"
                "  {'data = [', '1234567890, ', 1700},\n"
                "  {'', '\\216\\179\\217\\132\\216\\167\\217\\133 \\217\\133\\216\\177\\216\\173 ', 1200},\n"
                "  {'', '\\215\\169\\215\\156\\215\\149\\215\\157 42.5 AVAT ', 1200},\n"
                "  {'', 'AV\\226\\128\\139To ta\\194\\173ble \\227\\128\\128Wa ', 1200},\n"
                "}\n"
                "fields = {}\n"
                "for i, kind in ipairs(kinds) do\n"
                "  local head, unit, count = kind[1], kind[2], kind[3]\n"
                "  local f = createTextWidget({x = 40, y = 40 * i, width = 360, height = 30})\n"
                "  f:setPosition(@X - 60, @Y + 40 * i)\n"
                "  f:setText(head .. unit:rep(count / 2))\n"
                "  f:setFocus(true)\n"
                "  _routeWidgetKeyDown('End')\n"
                "  f:setText(head .. unit:rep(count))\n"
                "  f:setFocus(false)\n"
                "  fields[i] = f\n"
                "end",
         "for _, f in ipairs(fields) do f:render() end"},
    };
}

// The renderers under test, from the environment run.py sets up.
std::vector<std::string> renderers() {
    std::vector<std::string> names;
    const char* list = std::getenv("LUAHOST_RENDERERS");
    std::stringstream in(list ? list : "opengl,opengles2,gpu,vulkan");
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

class RendererPixelsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string variable = "LUAHOST_SKIP_" + GetParam();
        std::transform(variable.begin(), variable.end(), variable.begin(), ::toupper);
        if (const char* reason = std::getenv(variable.c_str())) GTEST_SKIP() << reason;
    }
};

// Fractions of a pixel in both directions, each drawn beside its whole pixel.
const std::vector<SDL_FPoint> POSITIONS = {{100.0f, 60.0f}, {100.5f, 60.0f}, {100.25f, 60.75f}, {99.9f, 60.5f}};

// Every scene at every position (once for a scene not placed by marks).
std::vector<Scene> placedScenes() {
    std::vector<Scene> list;
    for (const Scene& scene : scenes()) {
        for (const SDL_FPoint p : POSITIONS) {
            if (!movable(scene) && p.x != POSITIONS.front().x) break;
            list.push_back(at(scene, p.x, p.y));
        }
    }
    return list;
}

// The software renderer's frames, drawn once for all GPU renderers.
const std::vector<Image>& softwareFrames() {
    static const std::vector<Image> frames = drawScenes("software", placedScenes());
    return frames;
}

TEST_P(RendererPixelsTest, ScenesMatchTheSoftwareRendererAtAnyFraction) {
    const std::vector<Scene> list = placedScenes();
    const std::vector<Image>& reference = softwareFrames();
    const std::vector<Image> gpu = drawScenes(GetParam(), list);
    ASSERT_EQ(gpu.size(), reference.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(difference(gpu[i], reference[i], CHANNEL_TOLERANCE), "")
            << GetParam() << ", " << list[i].name << " at " << list[i].position;
    }
}

// The whole pixel is the one at or above and left of the position: where
// the software renderer, which truncates, has always drawn.
TEST_P(RendererPixelsTest, TextAtAFractionLooksAsAtItsWholePixel) {
    std::vector<Scene> pairs;  // whole, fractional, whole, ...
    for (const Scene& scene : scenes()) {
        if (!movable(scene)) continue;
        for (const SDL_FPoint p : POSITIONS) {
            pairs.push_back(at(scene, std::floor(p.x), std::floor(p.y)));
            pairs.push_back(at(scene, p.x, p.y));
        }
    }
    const std::vector<Image> frames = drawScenes(GetParam(), pairs);
    ASSERT_EQ(frames.size(), pairs.size());
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        EXPECT_EQ(difference(frames[i + 1], frames[i], 0), "")
            << GetParam() << ", " << pairs[i + 1].name << " at " << pairs[i + 1].position;
    }
}

INSTANTIATE_TEST_SUITE_P(Mesa, RendererPixelsTest, ::testing::ValuesIn(renderers()),
                         [](const ::testing::TestParamInfo<std::string>& renderer) { return renderer.param; });

}  // namespace
