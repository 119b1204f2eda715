// The preset bar with the real product processor on a temporary preset tree (the test
// process's own HOME): stepping really loads the neighbouring files.

#include "support/EditorTestSupport.h"
#include "support/PresetTestSupport.h"

#include "engine/OrvelleAudioProcessor.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/PresetSection.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace id = tesk::id;
using tesk::PresetGUIManager;
using tesk::PresetSection;
using testutil::pumpMessages;

namespace
{
/** The product processor, an editor with a preset manager and a preset bar in it. */
struct SectionFixture
{
    SectionFixture()
    {
        editor = std::make_unique<testutil::ProbeEditor> (&processor);
        editor->presetManager = std::make_unique<PresetGUIManager> (processor.pluginData, juce::String(), "orvlpreset",
                                                                    folder, id::loadprogram, id::exportprogram);
        section = std::make_unique<PresetSection> (editor.get());
        section->setTopLeftPosition (100, 10);
        editor->addAndMakeVisible (*section);
    }

    ~SectionFixture()
    {
        section.reset();
        editor.reset();
    }

    juce::String progname() const { return processor.params.getProperty (id::progname).toString(); }
    juce::String description() const { return processor.params.getProperty (id::presetdesc).toString(); }
    void setCycling (bool on) { processor.globalParams.setProperty (id::cycleallpresets, on, nullptr); }

    /** Writes each preset (path relative to the preset folder, without extension) with
        its own path as the marker. */
    void makePresets (std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            ASSERT_TRUE (testutil::writePresetFile (processor, folder.getChildFile (juce::String (name) + ".orvlpreset"), name));
    }

    /** Loads a preset by its name, as the menu would. */
    void load (const juce::String& name)
    {
        processor.loadProgramFromFile (folder.getChildFile (name + ".orvlpreset"));
        ASSERT_EQ (progname(), name);
    }

    /** The names shown after pressing next (or previous) count times. */
    juce::StringArray step (bool next, int count)
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
        {
            (next ? section->nextButton : section->prevButton)->onClick();
            names.add (progname());
        }
        return names;
    }

    OrvelleAudioProcessor processor;
    const juce::File folder = testutil::presetsFolder();
    std::unique_ptr<testutil::ProbeEditor> editor;
    std::unique_ptr<PresetSection> section;
    testutil::GuiEventRecorder events { processor };
};

juce::MouseEvent pressOn (juce::Component& component, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, { 5.0f, 5.0f }, now, clicks, false);
}

/** Rows of the image area that hold dark icon pixels: first and last row and their ink widths. */
struct IconRows
{
    int firstRow = -1, lastRow = -1, firstWidth = 0, lastWidth = 0;
};

IconRows iconRows (const juce::Image& image, juce::Rectangle<int> area)
{
    IconRows rows;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        int width = 0;
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f && image.getPixelAt (x, y).getAlpha() > 200)
                ++width;
        if (width == 0)
            continue;
        if (rows.firstRow < 0)
        {
            rows.firstRow = y;
            rows.firstWidth = width;
        }
        rows.lastRow = y;
        rows.lastWidth = width;
    }
    return rows;
}
} // namespace

//==============================================================================
TEST (PresetSection, ChildrenTextsAndLayout)
{
    SectionFixture f;
    auto& s = *f.section;
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (100, 10, 280, 20));

    // Description button, "i" label, name, next, previous: the label lies above the button.
    ASSERT_EQ (s.getNumChildComponents(), 5);
    EXPECT_EQ (s.getChildComponent (0), s.descriptionButton.get());
    EXPECT_EQ (s.getChildComponent (1), s.infoLabel.get());
    EXPECT_EQ (s.getChildComponent (2), s.nameLabel.get());
    EXPECT_EQ (s.getChildComponent (3), s.nextButton.get());
    EXPECT_EQ (s.getChildComponent (4), s.prevButton.get());

    EXPECT_EQ (s.descriptionButton->getBounds(), juce::Rectangle<int> (1, 0, 15, 20));
    EXPECT_EQ (s.infoLabel->getBounds(), juce::Rectangle<int> (1, 0, 16, 20));
    EXPECT_EQ (s.nameLabel->getBounds(), juce::Rectangle<int> (16, 1, 230, 18));
    EXPECT_EQ (s.nextButton->getBounds(), juce::Rectangle<int> (262, 0, 16, 20));
    EXPECT_EQ (s.prevButton->getBounds(), juce::Rectangle<int> (246, 0, 16, 20));
    s.setSize (400, 24);
    EXPECT_EQ (s.nameLabel->getBounds(), juce::Rectangle<int> (16, 1, 350, 22));
    EXPECT_EQ (s.prevButton->getBounds(), juce::Rectangle<int> (366, 0, 16, 24));

    EXPECT_EQ (s.descriptionButton->getName(), "new button");
    EXPECT_EQ (s.infoLabel->getName(), "new label");
    EXPECT_EQ (s.infoLabel->getText(), "i");
    EXPECT_EQ (s.infoLabel->getTooltip(), "Show a user-editable description of the current preset.");
    EXPECT_EQ (s.nameLabel->getName(), "preset name");
    EXPECT_EQ (s.nameLabel->getTooltip(),
               "The name of the current preset.\nClick to switch presets. Double-click to edit the name.\n"
               "This name is used when adding presets to the presets menu.");
    EXPECT_TRUE (s.nameLabel->isEditableOnDoubleClick());
    EXPECT_FALSE (s.nameLabel->isEditableOnSingleClick());
    EXPECT_EQ (s.nameLabel->getBorderSize(), juce::BorderSize<int> (1, 2, 1, 2));
    EXPECT_EQ (s.nextButton->getName(), "next preset");
    EXPECT_EQ (s.prevButton->getName(), "prev preset");
    EXPECT_EQ (s.nextButton->getTooltip(),
               "Replace the currently loaded preset file with the next one inside the same folder (alphabetically).");
    EXPECT_FLOAT_EQ (s.nextButton->imageInset, 1.5f);
    EXPECT_EQ (s.nextButton->imageOffset, juce::Point<float> (0.0f, 0.25f));
    EXPECT_EQ (s.prevButton->imageOffset, juce::Point<float> (0.0f, -0.25f));

    // Clicks on the "i" reach the description button; the bar itself takes none.
    f.editor->setVisible (true);
    EXPECT_EQ (s.getComponentAt (8, 10), s.descriptionButton.get());
    EXPECT_EQ (s.getComponentAt (100, 10), s.nameLabel.get());
    EXPECT_EQ (s.getComponentAt (16, 0), nullptr);
}

TEST (PresetSection, NameFollowsPrognameAndAnEditIsOneUndoStep)
{
    SectionFixture f;
    pumpMessages (20);
    EXPECT_EQ (f.section->nameLabel->getText(), "Init");

    f.processor.params.setProperty (id::progname, "Bass/Warm", nullptr);
    pumpMessages (20);
    EXPECT_EQ (f.section->nameLabel->getText(), "Bass/Warm");

    f.processor.undoManager->beginNewTransaction();
    f.section->nameLabel->setText ("Bass/Warmer", juce::sendNotificationSync);
    EXPECT_EQ (f.progname(), "Bass/Warmer");
    f.processor.undoManager->undo();
    EXPECT_EQ (f.progname(), "Bass/Warm");
    pumpMessages (20);
    EXPECT_EQ (f.section->nameLabel->getText(), "Bass/Warm");
}

TEST (PresetSection, PressOnTheNameOpensTheMenuAtLeastAsWideAsTheBar)
{
    SectionFixture f;
    f.editor->addToDesktop (0);
    f.editor->setVisible (true);
    f.processor.params.setProperty (id::progname, "Bass/Warm", nullptr);

    // Presses elsewhere do nothing.
    f.section->mouseDown (pressOn (*f.section->descriptionButton));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The menu waits out the double-click time: a second press in it edits the name.
    f.section->mouseDown (pressOn (*f.section->nameLabel));
    EXPECT_TRUE (f.section->isPresetMenuPending());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    f.section->mouseDown (pressOn (*f.section->nameLabel, 2));
    EXPECT_FALSE (f.section->isPresetMenuPending());
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    f.section->mouseDown (pressOn (*f.section->nameLabel));
    for (int i = 0; i < 100 && f.section->isPresetMenuPending(); ++i)
        pumpMessages (20);
    EXPECT_EQ (f.editor->presetManager->currentProgramName, "Bass/Warm");
    juce::Component::SafePointer<juce::Component> menu (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (menu, nullptr);
    EXPECT_GE (menu->getWidth(), 280);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (40);
    EXPECT_EQ (menu, nullptr);
    EXPECT_TRUE (f.events.posted.empty());

    // Without a preset manager a press does nothing.
    f.editor->presetManager.reset();
    f.section->mouseDown (pressOn (*f.section->nameLabel));
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

//==============================================================================
TEST (PresetSection, SteppingInOneFolderWrapsAndSkipsSubFolders)
{
    SectionFixture f;
    f.makePresets ({ "Alpha", "Bass/Wide", "Bass/Deep", "Bass/Warm", "Bass/Sub/Rumble" });
    f.setCycling (false);
    f.load ("Bass/Warm");

    EXPECT_EQ (f.step (true, 4), juce::StringArray ({ "Bass/Wide", "Bass/Deep", "Bass/Warm", "Bass/Wide" }));
    EXPECT_EQ (f.step (false, 3), juce::StringArray ({ "Bass/Warm", "Bass/Deep", "Bass/Wide" }));
    EXPECT_EQ (f.description(), "Bass/Wide"); // really loaded
    for (const auto& e : f.events.posted)
        EXPECT_EQ (e.type, "loadprogram");

    // In the root folder only the root's own files take part.
    f.load ("Alpha");
    EXPECT_EQ (f.step (true, 2), juce::StringArray ({ "Init", "Alpha" }));
}

TEST (PresetSection, CyclingStepsThroughTheWholeTree)
{
    SectionFixture f;
    f.makePresets ({ "Alpha", "Bass/Wide", "Bass/Deep", "Bass/Sub/Rumble", "Keys/Piano" });
    f.setCycling (true);

    // Depth first, each folder's sub-folders before its own files, the root's files last.
    f.load ("Bass/Wide");
    EXPECT_EQ (f.step (true, 4), juce::StringArray ({ "Keys/Piano", "Init", "Alpha", "Bass/Sub/Rumble" }));
    EXPECT_EQ (f.step (true, 2), juce::StringArray ({ "Bass/Deep", "Bass/Wide" }));
    f.load ("Bass/Sub/Rumble");
    EXPECT_EQ (f.step (false, 2), juce::StringArray ({ "Alpha", "Init" }));

    // A name with a dot stands for the file of the whole name, which is not there:
    // no step, and certainly none from Bass/Deep.
    f.processor.params.setProperty (id::progname, "Bass/Deep.old", nullptr);
    f.events.posted.clear();
    f.step (true, 1);
    EXPECT_TRUE (f.events.posted.empty());
}

TEST (PresetSection, SteppingFindsAPresetWithADotByItsWholeName)
{
    SectionFixture f;
    f.makePresets ({ "Keys/Organ", "Keys/Pad", "Keys/Pad.v2", "Keys/Pad.v2.1", "Keys/Strings", "Keys/Lead 1",
                     "Keys/Lead 1.5" });
    f.setCycling (false);

    // Alphabetical, a name before the same name with more after a dot; each step starts
    // from the preset just loaded, whatever its name holds after its last dot.
    f.load ("Keys/Organ");
    EXPECT_EQ (f.step (true, 7), juce::StringArray ({ "Keys/Pad", "Keys/Pad.v2", "Keys/Pad.v2.1", "Keys/Strings",
                                                      "Keys/Lead 1", "Keys/Lead 1.5", "Keys/Organ" }));
    EXPECT_EQ (f.step (false, 7), juce::StringArray ({ "Keys/Lead 1.5", "Keys/Lead 1", "Keys/Strings", "Keys/Pad.v2.1",
                                                       "Keys/Pad.v2", "Keys/Pad", "Keys/Organ" }));

    // The name as saving or a host's project left it, not loaded from the file.
    for (const auto& [name, next, previous] : { std::tuple ("Keys/Pad.v2", "Keys/Pad.v2.1", "Keys/Pad"),
                                                std::tuple ("Keys/Pad", "Keys/Pad.v2", "Keys/Organ"),
                                                std::tuple ("Keys/Lead 1.5", "Keys/Organ", "Keys/Lead 1") })
    {
        SCOPED_TRACE (name);
        f.processor.params.setProperty (id::progname, name, nullptr);
        EXPECT_EQ (f.step (true, 1), juce::StringArray (next));
        f.processor.params.setProperty (id::progname, name, nullptr);
        EXPECT_EQ (f.step (false, 1), juce::StringArray (previous));
    }
}

TEST (PresetSection, NothingToStepToPostsNothing)
{
    SectionFixture f;
    f.makePresets ({ "Solo/Only" });
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Outside");
    for (const auto* name : { "A", "B", "Solo" })
        ASSERT_TRUE (testutil::writePresetFile (f.processor, outside.getChildFile (juce::String (name) + ".orvlpreset"), name));

    // A folder holding only the current preset.
    f.setCycling (false);
    f.load ("Solo/Only");
    f.events.posted.clear();
    f.step (true, 1);
    f.step (false, 1);
    EXPECT_TRUE (f.events.posted.empty());

    // An imported preset is looked up at the top of the preset folder: not there, no step.
    f.setCycling (true);
    f.processor.loadProgramFromFile (outside.getChildFile ("A.orvlpreset"));
    ASSERT_EQ (f.progname(), "A");
    f.events.posted.clear();
    f.step (true, 1);
    f.step (false, 1);
    EXPECT_TRUE (f.events.posted.empty());

    // Names that lead out of the preset folder never list or load files outside it.
    const auto relativeToOutside = outside.getChildFile ("A").getRelativePathFrom (f.folder);
    ASSERT_TRUE (relativeToOutside.startsWith (".."));
    for (const bool cycle : { false, true })
    {
        f.setCycling (cycle);
        for (const auto& name : { relativeToOutside, outside.getChildFile ("A").getFullPathName(),
                                  juce::String ("~/Outside/A"), juce::String ("Solo/../../../Outside/A"),
                                  juce::String ("..") })
        {
            SCOPED_TRACE (name);
            f.processor.params.setProperty (id::progname, name, nullptr);
            f.step (true, 1);
            f.step (false, 1);
        }
    }
    EXPECT_TRUE (f.events.posted.empty());

    // No preset folder entry at all.
    f.processor.params.setProperty (id::progname, "Missing/Name", nullptr);
    f.step (true, 1);
    EXPECT_TRUE (f.events.posted.empty());
}

TEST (PresetSection, NamesDifferingOnlyInCaseDoNotStallStepping)
{
    SectionFixture f;
    f.makePresets ({ "Bass/Warm", "Bass/WARM", "Bass/Deep" });
    f.setCycling (false);

    for (const auto* start : { "Bass/Warm", "Bass/WARM", "Bass/Deep" })
    {
        SCOPED_TRACE (start);
        f.load (start);
        const auto forward = f.step (true, 3);
        EXPECT_EQ (std::set<juce::String> (forward.begin(), forward.end()),
                   (std::set<juce::String> { "Bass/Warm", "Bass/WARM", "Bass/Deep" }));
        EXPECT_EQ (forward[2], start);

        const auto backward = f.step (false, 3);
        EXPECT_EQ (std::set<juce::String> (backward.begin(), backward.end()),
                   (std::set<juce::String> { "Bass/Warm", "Bass/WARM", "Bass/Deep" }));
    }

    // A name in another case than its file still finds it.
    f.setCycling (true);
    f.processor.params.setProperty (id::progname, "bass/deep", nullptr);
    f.events.posted.clear();
    f.step (true, 1);
    EXPECT_EQ (f.events.posted.size(), 1u);
}

//==============================================================================
TEST (PresetSection, DescriptionCallOutEditsThroughTheUndoManager)
{
    SectionFixture f;
    f.editor->suspendUndoGrouping = true; // no editor tick closes the transaction while typing
    f.processor.params.setProperty (id::presetdesc, "Soft pad", nullptr);
    EXPECT_EQ (f.section->descriptionButton->getTooltip(), "Soft pad");

    f.section->descriptionButton->onClick();
    auto* box = f.section->getDescriptionCallOut();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), f.editor.get());
    EXPECT_EQ (box->findColour (tesk::LookNFeel::calloutBackgroundColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (box->findColour (tesk::LookNFeel::calloutOutlineColourId), juce::Colour (0xff000000));

    auto* info = dynamic_cast<tesk::PresetInfoEditor*> (box->getChildComponent (0));
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getWidth(), 300);
    EXPECT_EQ (info->getHeight(), 180);
    auto& text = *info->textEditor;
    EXPECT_EQ (text.getName(), "preset info editor");
    EXPECT_EQ (text.getText(), "Soft pad");
    EXPECT_TRUE (text.isMultiLine());
    EXPECT_TRUE (text.getReturnKeyStartsNewLine());
    EXPECT_EQ (text.getBounds(), info->getLocalBounds());
    pumpMessages (20);
    EXPECT_EQ (f.processor.undoManager->getNumActionsInCurrentTransaction(), 0); // opening writes nothing

    // Every change is written; one undo restores the description, and the tooltip follows.
    f.processor.undoManager->beginNewTransaction();
    text.moveCaretToEnd();
    text.insertTextAtCaret (" with");
    pumpMessages (20);
    text.insertTextAtCaret (" air\nand light");
    pumpMessages (20);
    EXPECT_EQ (f.description(), "Soft pad with air\nand light");
    EXPECT_EQ (f.section->descriptionButton->getTooltip(), "Soft pad with air\nand light");

    f.processor.undoManager->undo();
    EXPECT_EQ (f.description(), "Soft pad");
    EXPECT_EQ (f.section->descriptionButton->getTooltip(), "Soft pad");

    // The call-out goes with the bar; typing before it has gone writes nothing.
    juce::Component::SafePointer<juce::CallOutBox> safeBox (box);
    f.section.reset();
    ASSERT_NE (safeBox, nullptr);
    text.insertTextAtCaret ("!");
    pumpMessages (30);
    EXPECT_EQ (safeBox, nullptr);
    EXPECT_EQ (f.description(), "Soft pad");
}

TEST (PresetSection, ReviewImagesAtOneAndTwoTimes)
{
    SectionFixture f;
    f.processor.params.setProperty (id::progname, "Bass/Warm", nullptr);
    pumpMessages (20);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = testutil::paintToImage (*f.section, scale);
        testutil::saveImageForReview (image, scale == 1.0f ? "preset-bar-1x" : "preset-bar-2x");
        const auto px = [&] (float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

        // The rounded "presetbackground" field: full inside, cut at the corners.
        EXPECT_EQ (px (140, 0).getARGB(), 0xffffffffu);
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255);

        // The next triangle points down, the previous one up, both in "presettext".
        const auto nextRows = iconRows (image, (juce::Rectangle<float> (262, 0, 16, 20) * scale).toNearestInt());
        const auto prevRows = iconRows (image, (juce::Rectangle<float> (246, 0, 16, 20) * scale).toNearestInt());
        ASSERT_GE (nextRows.firstRow, 0);
        ASSERT_GE (prevRows.firstRow, 0);
        EXPECT_GT (nextRows.firstWidth, nextRows.lastWidth);
        EXPECT_LT (prevRows.firstWidth, prevRows.lastWidth);
        EXPECT_GE ((nextRows.lastRow - nextRows.firstRow + 1) / scale, 5.0f);

        // The name is drawn between the description button and the step buttons.
        const auto nameRows = iconRows (image, (juce::Rectangle<float> (16, 1, 230, 18) * scale).toNearestInt());
        EXPECT_GE (nameRows.firstRow, 0);
    }
}
