// A "loadprogram" event tells the editor that posted it whether the file loaded: the
// processor marks the event ("loaded") while it handles it, before it is removed.

#include "support/ProbeProcessor.h"

#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PredefinedRanges.h"

#include <gtest/gtest.h>

namespace id = tesk::id;

namespace
{
const juce::Identifier gainId ("gain");
tesk::ParameterRange gainRange { 0.0f, 1.0f };

// A small processor with a bypass and a gain parameter. Both are bound before initialiseState()
// runs, so start-up finds them in place. The gain starts at 0.5, which differs from the 0.25 in
// the file to be loaded.
class LoadProbe : public testutil::StateHookProbe
{
public:
    LoadProbe() : testutil::StateHookProbe (2)
    {
        bypassParameter = bind (id::bypass, &tesk::pr::onOff, "Bypass", "Bypass", 0, false);
        bind (gainId, &gainRange, "Gain", "Gain", 1, 0.5);
        initialiseState();
    }
};

// Writes plain text with no byte order mark and with line feeds, below the home folder and outside
// the presets folder. The parent folder is created first because the write needs it.
juce::File writeText (const juce::String& name, const juce::String& text)
{
    auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("loads").getChildFile (name);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
    return file;
}
} // namespace

TEST (PresetLoadEvent, TheEventSaysWhetherTheFileLoaded)
{
    LoadProbe source;
    source.params.setProperty (gainId, 0.25, nullptr);
    const auto good = testutil::saveState (source).toString();
    // Without this text in the state, the replace() below would change nothing and the "newer
    // format" case would load a good file.
    ASSERT_TRUE (good.contains ("\"0.9.0\"")); // the state format version the refusal below changes

    struct Case
    {
        const char* what;
        juce::var path;
        bool loaded;
    };
    // A void path stands for an event with no path property, which is a different case from an
    // empty path.
    const Case cases[] {
        { "a saved state", writeText ("Good.orvlpreset", good).getFullPathName(), true },
        { "a newer format", writeText ("Newer.orvlpreset", good.replace ("\"0.9.0\"", "\"2.0\"")).getFullPathName(), false },
        { "another product", writeText ("Other.orvlpreset", good.replace ("Orvelle", "Other")).getFullPathName(), false },
        { "text", writeText ("Text.orvlpreset", "just text").getFullPathName(), false },
        { "a missing file", writeText ("Gone.orvlpreset", "").getSiblingFile ("Missing.orvlpreset").getFullPathName(), false },
        { "a folder", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(), false },
        { "a relative path", "Good.orvlpreset", false },
        { "an empty path", "", false },
        { "no path", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new probe for each case brings the gain back to 0.5, so a gain of 0.25 can only come
        // from this case's file.
        LoadProbe p;
        juce::ValueTree event (id::loadprogram);
        if (! c.path.isVoid())
            event.setProperty (id::filepath, c.path, nullptr);
        // The event is handled inside this call and is out of the tree when it returns. The local
        // variable still refers to the same node, so its properties can be read afterwards.
        p.guiEvents.appendChild (event, nullptr);

        // A missing property would convert to false and let the refused cases pass unnoticed.
        ASSERT_TRUE (event.hasProperty (id::loaded));
        EXPECT_EQ ((bool) event.getProperty (id::loaded), c.loaded);
        EXPECT_EQ ((double) p.params.getProperty (gainId) == 0.25, c.loaded);
        EXPECT_EQ (p.guiEvents.getNumChildren(), 0);
    }

    // A file that changes nothing (loaded again) has loaded all the same.
    LoadProbe p;
    // The second round loads the state that the first one left behind. Success therefore can't be
    // derived from whether something changed.
    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree event (id::loadprogram);
        event.setProperty (id::filepath, writeText ("Good.orvlpreset", good).getFullPathName(), nullptr);
        p.guiEvents.appendChild (event, nullptr);
        EXPECT_TRUE ((bool) event.getProperty (id::loaded)) << i;
    }

    // An export event is not marked as loaded (it says whether it was written).
    juce::ValueTree exportEvent (id::exportprogram);
    exportEvent.setProperty (id::filepath, writeText ("Out.orvlpreset", "").getFullPathName(), nullptr);
    p.guiEvents.appendChild (exportEvent, nullptr);
    EXPECT_FALSE (exportEvent.hasProperty (id::loaded));
}
