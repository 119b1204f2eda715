/*
 * Builds and runs a fixed-size page of credit labels, link buttons and one settings toggle. The
 * constructor creates the children, lays them out, ties the toggle to the editor's state tree and
 * then sets the colours. Button clicks arrive in buttonClicked() and leave through the two
 * replaceable callbacks, while a mouse-up on the page itself reaches mouseUp(), which closes it.
 * Painting draws a cached panel first and the tinted title over it.
 */
#include "editor/AboutScreen.h"

#include "editor/HelpTexts.h"
#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleGUI.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/DesktopOpen.h"
#include "framework/editor/MessageSheet.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/ProductInfo.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr const char* designerName = "Mara Quell";
constexpr const char* developerName = "Tobin Ashgrove";
constexpr const char* makersLine = "Quell & Ashgrove";

juce::Font pageFont (const char* style, float height)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, height);
}

// The caller keeps the returned label; adding it to the page as a child does not transfer
// ownership.
std::unique_ptr<juce::Label> makePageLabel (const juce::String& text, float height, juce::Colour colour)
{
    auto label = std::make_unique<juce::Label>();
    label->setFont (pageFont ("Regular", height));
    label->setJustificationType (juce::Justification::centredTop);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, colour);
    label->setText (text, juce::dontSendNotification);
    // Clicks fall through to the page, which closes on them.
    label->setInterceptsMouseClicks (false, false);
    return label;
}

// The year is read from the system clock when the page is built, so it stays the same for as long
// as the page exists.
juce::String noticeText()
{
    return juce::String::charToString ((juce::juce_wchar) 0x00a9) + " "
           + juce::String (juce::Time::getCurrentTime().getYear()).paddedLeft ('0', 4) + " " + makersLine + "\n";
}
} // namespace

// The default callbacks are set before any child exists. In the first one the tesk:: qualifier
// selects the free function, since the plain name would find the member being initialised. The
// second captures this, so a copy of it must not be called after the page is gone. A null editor
// is accepted: the build text then lacks its description and the toggle stays unbound.
AboutScreen::AboutScreen (OrvelleGUI* editor)
    : PluginComponent (editor),
      openWithDesktop ([] (const juce::String& target) { return tesk::openWithDesktop (target); }),
      showWarning ([this] (const juce::String& title, const juce::String& message, const juce::String& button)
                   {
                       // Inside the editor's window, at any editor size.
                       showMessageSheet (title, message, getOwner(), {}, button);
                   })
{
    const auto textColour = getColour (orvelle::colourid::dialogtext);

    noticeLabel = makePageLabel (noticeText(), 14.0f, textColour);
    designCreditLabel = makePageLabel (juce::String ("concept & design\n") + designerName, 14.0f, textColour);
    developmentCreditLabel = makePageLabel (juce::String ("development\n") + developerName, 14.0f, textColour);
    // 0x2009 is the Unicode thin space, built from its code point so that the source text needs no
    // special character.
    buildLabel = makePageLabel ("buildinfo:" + juce::String::charToString ((juce::juce_wchar) 0x2009)
                                    + (editor != nullptr ? editor->getFormatDescription() : juce::String()),
                                11.0f, textColour);

    for (auto* label : { noticeLabel.get(), designCreditLabel.get(), developmentCreditLabel.get(), buildLabel.get() })
        addAndMakeVisible (label);

    tooltipsToggle = std::make_unique<juce::ToggleButton> ("tooltips");
    tooltipsToggle->setClickingTogglesState (true);
    updateButton = std::make_unique<juce::TextButton> ("update check..");
    makerWebButton = std::make_unique<juce::TextButton> ("Dunmere website..");
    manualButton = std::make_unique<juce::TextButton> ("view manual..");
    designerWebButton = std::make_unique<juce::TextButton> (juce::String (designerName) + "..");

    addAndMakeVisible (*tooltipsToggle);
    tooltipsToggle->setTooltip (orvelle::help::tooltipsToggle);

    // The page itself takes the keyboard focus when it is shown (so that Return presses
    // none of its buttons). Its buttons draw no keyboard focus and take none: Tab passes
    // them by, and a click leaves the focus where it was, so no key presses a button.
    setWantsKeyboardFocus (true);
    tooltipsToggle->setWantsKeyboardFocus (false);
    tooltipsToggle->setMouseClickGrabsKeyboardFocus (false);

    // Pairs each button with a pointer to its help text. The array is walked twice, here for
    // behaviour and further down for colours, so a text button added to it gets both.
    const std::pair<juce::TextButton*, const juce::String*> textButtons[] = {
        { manualButton.get(), &orvelle::help::manualButton },
        { updateButton.get(), &orvelle::help::updateCheckButton },
        { makerWebButton.get(), &orvelle::help::makerWebsiteButton },
        { designerWebButton.get(), &orvelle::help::creditWebsiteButton },
    };

    for (auto [button, tip] : textButtons)
    {
        addAndMakeVisible (*button);
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setTooltip (*tip);
        // The toggle is not registered here: its click acts through the value it is bound to, not
        // through buttonClicked().
        button->addListener (this);
    }

    // The rounded corners and the shadow leave part of the bounds uncovered, so whatever lies
    // behind the page has to be drawn too.
    setOpaque (false);
    // This calls resized() at once, and resized() dereferences the labels and buttons, so all of
    // them must have been created by now.
    setSize (210, 254);

    if (editor != nullptr)
    {
        // A ValueTree is a handle to shared data, so this refers to the editor's own node and not
        // to a copy of it.
        settingsTree = editor->pluginData.getChildWithName (id::globalparams);
        // From here the toggle and the property are two views of one value. The toggle takes over
        // the stored state, a click writes the property as an undoable change, and an undo moves
        // the toggle back.
        tooltipsToggle->getToggleStateValue().referTo (
            settingsTree.getPropertyAsValue (id::tooltips, editor->getUndoManager()));
    }

    const auto buttonColour = getColour (orvelle::colourid::dialogbuttonbg);
    const auto onColour = getColour (colourid::selectionmain);

    for (auto [button, tip] : textButtons)
    {
        juce::ignoreUnused (tip);
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->setColour (juce::TextButton::buttonOnColourId, onColour);
        button->setColour (juce::TextButton::textColourOffId, textColour);
        button->setColour (juce::TextButton::textColourOnId, textColour);
    }

    tooltipsToggle->setColour (juce::ToggleButton::textColourId, textColour);
    tooltipsToggle->setColour (juce::ToggleButton::tickColourId, getColour (orvelle::colourid::dialogbg));
    // JUCE keeps a colour under any id on any component, so ids of TextButton can be set here;
    // they take effect only where the drawing code looks them up.
    tooltipsToggle->setColour (juce::TextButton::buttonColourId, buttonColour);
    tooltipsToggle->setColour (juce::TextButton::buttonOnColourId, onColour);
}

AboutScreen::~AboutScreen()
{
    // The same four buttons that were given this listener in the constructor. They are members, so
    // they are still alive while this body runs.
    for (auto* button : { updateButton.get(), makerWebButton.get(), designerWebButton.get(), manualButton.get() })
        if (button != nullptr)
            button->removeListener (this);
}

//==============================================================================
juce::String AboutScreen::getUpdateCheckUrl()
{
    return orvelle::help::makerWebsiteUrl + "/orvelle/updatecheck.php" + "?v=" + product::version;
}

juce::File AboutScreen::getManualFile()
{
    const auto folder = getDataFolder();
    // A missing data folder is passed on as an empty File, which showManual() treats like a
    // missing manual.
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Orvelle Manual.pdf");
}

void AboutScreen::buttonClicked (juce::Button* button)
{
    // The sender is recognised by its address. The page stays open after each of these actions.
    if (button == updateButton.get())
        openWithDesktop (getUpdateCheckUrl());
    else if (button == manualButton.get())
        showManual();
    else if (button == makerWebButton.get())
        openWithDesktop (orvelle::help::makerWebsiteUrl);
    else if (button == designerWebButton.get())
        openWithDesktop (orvelle::help::creditWebsiteUrl);
}

void AboutScreen::showManual()
{
    const auto manual = getManualFile();

    // The disk is checked on each click, so a manual installed while the page is open is found. A
    // folder of the same name does not count as the manual.
    if (manual == juce::File() || ! manual.existsAsFile())
    {
        showWarning ("Manual pdf file not found.",
                     "Please run the Orvelle installer again to re-install the manual to the correct location.", " OK ");
        return;
    }

    openWithDesktop (manual.getFullPathName());
}

void AboutScreen::mouseUp (const juce::MouseEvent&)
{
    // This search walks up the parent chain, so it has to run before the page is taken out of its
    // parent.
    auto* editor = findParentComponentOfClass<OrvelleGUI>();
    if (editor == nullptr)
        return;

    editor->closeOverlay();

    // The parent is asked for after closeOverlay(), so a page that already has none is left alone.
    // Removing a child does not delete it, and the page can be shown again.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

//==============================================================================
int AboutScreen::tooltipsToggleWidthForText() const
{
    // The toggle draws a box of 1.1 times its font height, a gap and the text, with the
    // font 0.8 times the button height (at most 15).
    const float fontSize = std::min (0.8f * 18.0f, 15.0f);
    const float text = pageFont ("Regular", fontSize).getStringWidthFloat (tooltipsToggle->getButtonText());
    // The font size is min (14.4, 15) = 14.4, so box, gap and margin take 15.84 + 8 + 2 = 25.84. A
    // text 50 wide gives 75.84, rounded up to 76 so that the last letter is not cut.
    return (int) std::ceil (1.1f * fontSize + 8.0f + text + 2.0f);
}

void AboutScreen::resized()
{
    const int w = getWidth();
    const int c = w / 2;

    noticeLabel->setBounds (0, 37, w, 20);
    designCreditLabel->setBounds (0, 61, w, 35);
    // The button overlaps the label above it by one pixel. It was added to the page later, so it
    // lies on top.
    designerWebButton->setBounds (c - 50, 95, 100, 18);
    developmentCreditLabel->setBounds (0, 121, w, 35);
    makerWebButton->setBounds (c - 50, 155, 100, 18);
    // 60 wide, or as wide as the look-and-feel needs for its box and the whole word
    // where the interface font runs wider.
    const int toggleWidth = std::max (60, tooltipsToggleWidthForText());
    // The 18 here is the height that tooltipsToggleWidthForText() assumes; change both together.
    tooltipsToggle->setBounds (c - toggleWidth / 2, 181, toggleWidth, 18);
    // With the width of 210 the two lower buttons span 15 to 101 and 109 to 195, which leaves
    // equal margins and a gap of 8.
    manualButton->setBounds (c - 90, 208, 86, 18);
    updateButton->setBounds (c + 4, 208, 86, 18);
    buildLabel->setBounds (0, getHeight() - 24, w, 20);
}

void AboutScreen::paint (juce::Graphics& g)
{
    const auto placement = PixelAlignedCache::place (*this, getLocalBounds().toFloat(), g);

    // Only the panel and its shadow are cached; the title is drawn afresh on each paint.
    if (backgroundCache.needsRender (placement, 0))
    {
        const auto panelColour = getColour (orvelle::colourid::dialogbg);
        backgroundCache.render (placement, 0, true, [this, panelColour] (juce::Graphics& ig)
        {
            juce::Path panel;
            // The lower limit of 8 keeps the size from going negative on a tiny component. At 210
            // x 254 the panel is 202 x 246, with a margin of 4 on each side for the shadow to fall
            // in.
            panel.addRoundedRectangle (4.0f, 4.0f, (float) (std::max (getWidth(), 8) - 8),
                                       (float) (std::max (getHeight(), 8) - 8), 10.0f);
            // The shadow goes first so that the panel covers its inner part. The cast picks the 0
            // to 255 version of withAlpha, where 0x80 is about half.
            juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 4, { 0, 1 }).drawForPath (ig, panel);
            ig.setColour (panelColour);
            ig.fillPath (panel);
        });
    }

    backgroundCache.drawBack (g, placement);

    // The title's letters 4 to 7 lean towards the colours of harmonics 2 to 5.
    const auto base = getColour (orvelle::colourid::dialogtext);
    const juce::String title = juce::String ("Orvelle ") + product::version;
    const auto font = pageFont ("Bold", 18.0f);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);

    struct Tint { int harmonic; float amount; };
    const Tint tints[] = { { 2, 0.75f }, { 3, 0.95f }, { 4, 0.85f }, { 5, 0.85f } };

    for (int i = 0; i < title.length(); ++i)
    {
        auto colour = base;
        // Index 3 is the fourth letter and takes tints[0], three quarters of the way from the text
        // colour to that of harmonic 2. The version starts at index 8, so its characters keep the
        // plain text colour.
        if (i >= 3 && i <= 6)
            colour = base.interpolatedWith (getColour (orvelle::colourid::harmonicGraph (tints[i - 3].harmonic)),
                                            tints[i - 3].amount);
        // Each character is its own colour run, yet the whole string is laid out and centred as
        // one text.
        attributed.append (title.substring (i, i + 1), font, colour);
    }

    attributed.draw (g, juce::Rectangle<float> ((float) getWidth() / 2.0f - 60.0f, 14.0f, 120.0f, 25.0f));
}
} // namespace tesk
