// The registry of text fields: ids, the order in which fields are offered
// input (with the modifiers of its event), and letting go of the host's
// handles, on real fields over the dummy video driver.
#include "field/WidgetRegistry.h"
#include "support/WidgetFixture.h"

#include <memory>

namespace {

class WidgetRegistryTest : public WidgetTest {
protected:
    // A field at (x, y), 200 by 30, holding `text`, drawn with the fixture's
    // font and platform.
    std::shared_ptr<TextWidget> field(float x, float y, const char* text) {
        auto w = std::make_shared<TextWidget>();
        w->init(gfx.renderer, gfx.texts.get(), gfx.fontHandle, &platform);
        w->setPosition(x, y);
        w->setText(text);
        return w;
    }

    WidgetRegistry registry;
};

TEST_F(WidgetRegistryTest, IdsCountFromOneAndAreNeverReused) {
    EXPECT_EQ(registry.add(field(0, 0, "a")), 1);
    EXPECT_EQ(registry.add(field(0, 0, "b")), 2);
    registry.destroy(2);
    registry.destroy(7);  // unknown: nothing happens
    EXPECT_EQ(registry.find(2), nullptr);
    EXPECT_EQ(registry.add(field(0, 0, "c")), 3);
    EXPECT_EQ(registry.size(), 2u);
    ASSERT_NE(registry.find(3), nullptr);
    EXPECT_EQ(registry.find(3)->getText(), "c");
}

// Overlapping fields: the lower id takes the press; its Shift comes from the
// event's modifiers (either Shift key), and so do a key's Shift and Control.
TEST_F(WidgetRegistryTest, TheFirstFieldInIdOrderTakesInputWithItsEventsModifiers) {
    registry.add(field(0, 0, "hello world"));
    registry.add(field(100, 0, "other"));
    TextWidget& first = *registry.find(1);
    TextWidget& second = *registry.find(2);

    EXPECT_TRUE(registry.offerMouseDown(150, 10, 1, SDL_KMOD_NONE));
    EXPECT_TRUE(first.hasFocus());
    EXPECT_FALSE(second.hasFocus());
    registry.broadcastMouseUp(150, 10, 1);

    EXPECT_EQ(registry.offerKeyDown("Home", SDL_KMOD_NONE), InputResult::Consumed);
    EXPECT_EQ(registry.offerKeyDown("Right", SDL_KMOD_RSHIFT), InputResult::Consumed);
    EXPECT_EQ(registry.offerKeyDown("x", SDL_KMOD_RCTRL), InputResult::Consumed) << "Control+X cuts";
    EXPECT_EQ(first.getText(), "ello world");
    EXPECT_EQ(platform.clipboardText(), "h");

    EXPECT_EQ(registry.offerTextInput("H"), InputResult::Consumed);
    EXPECT_EQ(first.getText(), "Hello world");
    EXPECT_EQ(second.getText(), "other");

    // A press with Shift extends a selection (here from after "H").
    EXPECT_EQ(registry.offerKeyDown("Right", SDL_KMOD_LSHIFT), InputResult::Consumed);
    EXPECT_TRUE(registry.offerMouseDown(first.x + 199, 10, 1, SDL_KMOD_LSHIFT));
    registry.broadcastMouseUp(first.x + 199, 10, 1);
    EXPECT_EQ(registry.offerKeyDown("c", SDL_KMOD_LCTRL), InputResult::Consumed);
    EXPECT_EQ(platform.clipboardText(), "ello world");

    registry.dropFocusOutside(500, 500);
    EXPECT_FALSE(first.hasFocus());
    EXPECT_EQ(registry.offerKeyDown("a", SDL_KMOD_CTRL), InputResult::Ignored) << "no field has the focus";
    EXPECT_EQ(registry.offerTextInput("z"), InputResult::Ignored);
}

// Fields hold the font they draw with; detaching them lets go of it before
// the host shuts the text service down, and they draw nothing after.
TEST_F(WidgetRegistryTest, DetachingLetsGoOfEveryFontHandle) {
    const long held = gfx.fontHandle.use_count();
    registry.add(field(0, 0, "a"));
    registry.add(field(0, 40, "b"));
    EXPECT_GT(gfx.fontHandle.use_count(), held);
    registry.detachFromHost();
    EXPECT_EQ(gfx.fontHandle.use_count(), held);
    registry.find(1)->render();
    registry.find(1)->setFocus(true);
    EXPECT_FALSE(SDL_TextInputActive(gfx.window)) << "no platform to start text input on";
    registry.clear();
    EXPECT_EQ(registry.size(), 0u);
}

}  // namespace
