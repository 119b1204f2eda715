#include "editor/GUIBlocker.h"

#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using tesk::GUIBlocker;
using Mods = juce::ModifierKeys;

namespace
{
/** A window with a button beneath a blocker that covers the whole window; clicks
    are injected through the window's peer, as the windowing system delivers them. */
class BlockerWindowTest : public ::testing::Test
{
protected:
    BlockerWindowTest()
    {
        window.setSize (300, 200);
        button.setBounds (50, 50, 100, 40);
        button.onClick = [this] { ++buttonClicks; };
        window.addAndMakeVisible (button);

        blocker = std::make_unique<GUIBlocker>();
        blocker->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*blocker);

        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        testutil::pumpMessages (50);
        peer = window.getPeer();
    }

    ~BlockerWindowTest() override
    {
        blocker.reset();
        window.removeFromDesktop();
    }

    void press (juce::Point<float> at, Mods buttonAndKeys)
    {
        time += 400; // far enough apart to never count as a double-click
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttonAndKeys,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    void release (juce::Point<float> at, Mods keys)
    {
        time += 50;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, keys,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    void click (juce::Point<float> at, int buttonFlag, int keyFlags = 0)
    {
        press (at, Mods (buttonFlag | keyFlags));
        release (at, Mods (keyFlags));
    }

    juce::Component window;
    juce::TextButton button { "beneath" };
    std::unique_ptr<GUIBlocker> blocker;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
    int buttonClicks = 0;
};
} // namespace

TEST (GUIBlocker, DarkensWhatLiesBeneath)
{
    GUIBlocker blocker;
    EXPECT_EQ (blocker.getWidth(), 600);
    EXPECT_EQ (blocker.getHeight(), 400);
    EXPECT_FALSE (blocker.onClick);

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        blocker.setSize (20, 20);
        blocker.paintEntireComponent (g, true);
    }
    // White under black at alpha 0x3f: 255 x (1 - 63/255) = 192.
    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (10, 10), juce::Point<int> (19, 19) })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR (c.getRed(), 0xc0, 1);
        EXPECT_NEAR (c.getGreen(), 0xc0, 1);
        EXPECT_NEAR (c.getBlue(), 0xc0, 1);
        EXPECT_EQ (c.getAlpha(), 0xff);
    }
}

TEST_F (BlockerWindowTest, AnyButtonAndModifierCallsTheHandlerOnRelease)
{
    ASSERT_NE (peer, nullptr);
    int calls = 0;
    blocker->onClick = [&] { ++calls; };

    struct Case { const char* name; int buttonFlag; int keys; };
    const Case cases[] = {
        { "left", Mods::leftButtonModifier, 0 },
        { "right", Mods::rightButtonModifier, 0 },
        { "middle", Mods::middleButtonModifier, 0 },
        { "shift-left", Mods::leftButtonModifier, Mods::shiftModifier },
        { "ctrl-alt-left", Mods::leftButtonModifier, Mods::ctrlModifier | Mods::altModifier },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int before = calls;
        press ({ 100.0f, 70.0f }, Mods (c.buttonFlag | c.keys));
        EXPECT_EQ (calls, before); // not on the press
        release ({ 100.0f, 70.0f }, Mods (c.keys));
        EXPECT_EQ (calls, before + 1);
    }

    // Pressed on the blocker, released outside the window: still the blocker's release.
    press ({ 10.0f, 10.0f }, Mods (Mods::leftButtonModifier));
    release ({ 500.0f, 500.0f }, Mods());
    EXPECT_EQ (calls, (int) std::size (cases) + 1);
    EXPECT_EQ (buttonClicks, 0); // the button beneath heard none of it
}

TEST_F (BlockerWindowTest, EmptyHandlerStillKeepsClicksFromTheControlsBeneath)
{
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (window.getComponentAt (100, 70), blocker.get());

    click ({ 100.0f, 70.0f }, Mods::leftButtonModifier);
    EXPECT_EQ (buttonClicks, 0);

    // Without the blocker the same click reaches the button.
    blocker.reset();
    click ({ 100.0f, 70.0f }, Mods::leftButtonModifier);
    EXPECT_EQ (buttonClicks, 1);
}

// Runs under AddressSanitizer in CI as well (names with "Lifetime").
using GUIBlockerLifetime = BlockerWindowTest;

TEST_F (GUIBlockerLifetime, HandlerMayDestroyTheBlockerAndItsOwnCallable)
{
    ASSERT_NE (peer, nullptr);

    // A captured token whose destruction the handler can observe: if the blocker ran
    // its own onClick, destroying the blocker would destroy the token mid-call.
    struct Token
    {
        explicit Token (bool& flag) : destroyed (flag) {}
        ~Token() { destroyed = true; }
        bool& destroyed;
        int value = 42;
    };

    bool tokenDestroyed = false;
    bool tokenAliveAfterClose = false;
    int valueAfterClose = 0;
    auto token = std::make_shared<Token> (tokenDestroyed);

    blocker->onClick = [this, token, &tokenDestroyed, &tokenAliveAfterClose, &valueAfterClose]
    {
        blocker.reset(); // closing the page destroys the blocker
        tokenAliveAfterClose = ! tokenDestroyed;
        valueAfterClose = token->value;
    };
    token.reset(); // only the handler holds the token now

    click ({ 100.0f, 70.0f }, Mods::leftButtonModifier);

    EXPECT_EQ (blocker, nullptr);
    EXPECT_TRUE (tokenAliveAfterClose);
    EXPECT_EQ (valueAfterClose, 42);
    EXPECT_TRUE (tokenDestroyed); // released once the call returned
    EXPECT_EQ (buttonClicks, 0);

    // The window goes on working.
    click ({ 100.0f, 70.0f }, Mods::leftButtonModifier);
    EXPECT_EQ (buttonClicks, 1);
}
