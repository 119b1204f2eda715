// The product editor's keyboard shortcuts, screenshot, settings overlay, colour-scheme
// rebuild and GUI size menu.

#include "editor/OrvelleGUI.h"

#include "editor/AboutScreen.h"
#include "editor/GUIBlocker.h"
#include "editor/HelpTexts.h"
#include "editor/NumberProperty.h"
#include "editor/OrvelleSlider.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "editor/SpectrumDisplay.h"
#include "engine/OrvelleAudioProcessor.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/PresetSection.h"
#include "framework/editor/ScalablePluginEditor.h"
#include "framework/processor/Identifiers.h"

#include <cmath>
#include <limits>

namespace
{
/** Closes the settings page shown in its editor. Runs from the blocker's own click,
    which the closing destroys: everything it needs is held in its by-value parameter,
    and nothing is used after the blocker has gone but that copy. */
void closeSettingsPage (juce::Component::SafePointer<tesk::AboutScreen> page)
{
    auto* screen = page.getComponent();
    if (screen == nullptr || ! screen->isVisible())
        return;

    if (auto* editor = screen->findParentComponentOfClass<OrvelleGUI>())
        editor->closeOverlay();

    if (auto* stillThere = page.getComponent())
        if (auto* parent = stillThere->getParentComponent())
            parent->removeChildComponent (stillThere);
}
} // namespace

//==============================================================================
bool OrvelleGUI::keyPressed (const juce::KeyPress& key)
{
    using MK = juce::ModifierKeys;
    const auto mods = key.getModifiers();
    const auto is = [&key] (char letter)
    {
        const int code = key.getKeyCode();
        return code == juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) letter)
               || code == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter);
    };

    if (mods == MK (MK::commandModifier) && is ('z'))
    {
        undoButton->onClick();
        return true;
    }

    if (mods == MK (MK::shiftModifier | MK::commandModifier) && is ('z'))
    {
        redoButton->onClick();
        return true;
    }

    if (mods == MK (MK::commandModifier) && is ('y'))
    {
        redoButton->onClick();
        return true;
    }

    if (mods == MK (MK::shiftModifier | MK::ctrlModifier) && is ('s'))
    {
        saveScreenshot();
        return true;
    }

    return false;
}

//==============================================================================
juce::File OrvelleGUI::getScreenshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
}

juce::File OrvelleGUI::saveScreenshot()
{
    spectrumDisplay->screenshotMode = true;

    // The preset name loses its "Screenshots/" folder for the picture only: both writes
    // bypass the undo manager, so the undo and redo history is the same afterwards and
    // the next undo still takes back the user's last edit.
    auto params = pluginData.getChildWithName (tesk::id::params);
    const auto name = params.getProperty (tesk::id::progname).toString();
    params.setProperty (tesk::id::progname, name.replace ("Screenshots/", ""), nullptr);
    showPresetNameNow();

    const auto folder = getScreenshotFolder();
    auto file = folder.getChildFile ("Orvelle.png");

    juce::Image image (juce::Image::ARGB, (int) ((float) getWidth() * screenshotScale),
                       (int) ((float) getHeight() * screenshotScale), true);
    {
        // The picture shows the controls, not where the keys go: no slider's focus ring.
        const auto showFocus = [this] (bool show)
        {
            for (auto& slider : levelSliders)
                slider->showsFocus = show;
            for (auto& slider : globalSliders)
                slider->showsFocus = show;
        };
        showFocus (false);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (screenshotScale));
        paintEntireComponent (g, true);
        showFocus (true);
    }

    juce::File written;

    // The pictures folder may not exist yet on a fresh desktop.
    if (folder.isDirectory() || folder.createDirectory().wasOk())
    {
        if (file.exists())
            file = file.getNonexistentSibling (true);

        juce::FileOutputStream stream (file, 16384);
        if (stream.openedOk())
        {
            juce::PNGImageFormat png;
            if (png.writeImageToStream (image, stream))
            {
                stream.flush();
                if (stream.getStatus().wasOk())
                    written = file;
            }
        }
    }

    params.setProperty (tesk::id::progname, name, nullptr);
    showPresetNameNow();
    spectrumDisplay->screenshotMode = false;
    return written;
}

void OrvelleGUI::showPresetNameNow()
{
    // The preset bar's name follows "progname" from the message loop; the screenshot is
    // painted before that turn comes, so the name is shown at once. Setting the label to
    // the property's own value writes nothing.
    if (presetSection != nullptr && presetSection->nameLabel != nullptr)
        presetSection->nameLabel->setText (paramsTree.tree.getProperty (tesk::id::progname).toString(),
                                           juce::dontSendNotification);
}

//==============================================================================
void OrvelleGUI::showGlobalSettings()
{
    if (guiBlocker != nullptr)
    {
        addAndMakeVisible (*guiBlocker);
    }
    else
    {
        guiBlocker = std::make_unique<tesk::GUIBlocker>();
        guiBlocker->setSize (600, 400);
        addAndMakeVisible (*guiBlocker);
    }

    if (aboutScreen != nullptr)
        addAndMakeVisible (*aboutScreen);

    guiBlocker->setBounds (0, 0, getWidth(), getHeight());

    if (aboutScreen != nullptr)
    {
        aboutScreen->setCentrePosition (getLocalBounds().getCentre());
        aboutScreen->toFront (true);
    }

    guiBlocker->onClick = [page = juce::Component::SafePointer<tesk::AboutScreen> (aboutScreen.get())]
    {
        closeSettingsPage (page);
    };
}

bool OrvelleGUI::isSettingsPageShown() const
{
    return aboutScreen != nullptr && aboutScreen->getParentComponent() != nullptr && aboutScreen->isVisible();
}

void OrvelleGUI::closeOverlay()
{
    if (guiBlocker == nullptr)
        return;

    removeChildComponent (guiBlocker.get());
    guiBlocker.reset();
}

//==============================================================================
void OrvelleGUI::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    tesk::PluginEditor::valueTreePropertyChanged (tree, property);

    if (tree != globalParams)
        return;

    if (property == tesk::id::guicolorscheme)
        scheduleRebuild();
}

void OrvelleGUI::scheduleRebuild()
{
    // The change arrives once per registration on "globalparams"; one rebuild serves
    // them all. It runs from the message loop, never inside the tree callback that
    // would otherwise destroy this editor while the tree still iterates its listeners.
    auto* scaler = dynamic_cast<tesk::ScalablePluginEditor*> (getParentComponent());
    if (scaler == nullptr || rebuildPending)
        return;

    rebuildPending = true;

    juce::MessageManager::callAsync ([weakScaler = juce::Component::SafePointer<tesk::ScalablePluginEditor> (scaler),
                                      weakSelf = juce::Component::SafePointer<OrvelleGUI> (this)]
    {
        auto* scalingEditor = weakScaler.getComponent();
        auto* old = weakSelf.getComponent();

        // The host may have closed the window, or the editor been replaced, meanwhile.
        if (scalingEditor == nullptr || old == nullptr || scalingEditor->innerEditor.get() != old)
            return;

        const bool wasShowing = old->isSettingsPageShown();
        auto fresh = std::make_unique<OrvelleGUI> (&old->getOrvelleProcessor());
        if (wasShowing)
            fresh->showGlobalSettings();

        auto* next = fresh.get();
        scalingEditor->innerEditor = std::move (fresh); // destroys the old editor
        scalingEditor->addAndMakeVisible (*next);
        scalingEditor->resized();
    });
}

//==============================================================================
bool OrvelleGUI::sizesMatch (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

juce::PopupMenu OrvelleGUI::buildSizeMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("GUI Size");

    const float current = (float) static_cast<double> (paramsTree.tree.getProperty (tesk::id::guiscaleinst));

    const std::pair<const juce::String*, float> sizes[] = {
        { &orvelle::help::sizeLarge, 200.0f }, { &orvelle::help::sizeNormal, 125.0f }, { &orvelle::help::sizeSmall, 90.0f }
    };

    for (const auto& [text, percent] : sizes)
    {
        const float p = percent;
        menu.addItem (*text, true, sizesMatch (current, p),
                      [weakThis = juce::Component::SafePointer<OrvelleGUI> (this), p]
                      {
                          if (auto* editor = weakThis.getComponent())
                              editor->applyGuiSize (p);
                      });
    }

    return menu;
}

void OrvelleGUI::_resizeMenu()
{
    buildSizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (sizeButton.get()).withParentComponent (this));
}

void OrvelleGUI::applyGuiSize (float percent)
{
    // The size already chosen (a value from the settings file may be text) writes
    // nothing: no undo step.
    auto* undoManager = getUndoManager();
    tesk::writeNumber (globalParams, tesk::id::guiscale, (double) percent, undoManager);
    tesk::writeNumber (paramsTree.tree, tesk::id::guiscaleinst, (double) percent, undoManager);
}
