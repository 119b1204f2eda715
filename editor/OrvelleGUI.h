#pragma once

#include "framework/editor/PluginEditor.h"
#include "framework/processor/DataTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class OrvelleAudioProcessor;

namespace tesk
{
class AboutScreen;
class GUIBlocker;
class IconButtonVT;
class OrvelleSlider;
class OrvelleSoloButton;
class ParameterRange;
class PathButton;
class PresetSection;
class SpectrumDisplay;
} // namespace tesk

/** The product's editor: the spectrum display with its four bands, the five harmonic
    level sliders with their solo buttons, the phase-match and power buttons, the
    Dynamics, Drive, Spread and Strength sliders, undo and redo, the preset bar, the GUI
    size menu and the about and settings page.

    Design size 500 x 400; the processor's editor factory wraps it in a
    tesk::ScalablePluginEditor, which scales it as a whole by "params" "guiscaleinst".
    Every control is bound to a property of the state tree and writes through the
    processor's undo manager; the controls follow the tree when it changes elsewhere.

    Keys (on this platform JUCE's command key is Ctrl): Ctrl+Z undo, Shift+Ctrl+Z and
    Ctrl+Y redo, Shift+Ctrl+S writes a screenshot into the user's pictures folder. The
    editor takes the keyboard focus when it is shown and when its background is
    clicked, so the shortcuts work before any control was used, and takes it back
    whenever its window has the input focus but no component holds the keyboard focus
    (a control that gave it up, a closed call-out), so they keep working afterwards.

    A change of "globalparams" "guicolorscheme" rebuilds the editor with the new colours:
    once per change, from the message loop, and only while the scaling editor still
    holds this editor; the new editor shows the settings page when this one did.

    Message thread only.
*/
class OrvelleGUI : public tesk::PluginEditor,
                   public juce::ChangeListener,
                   private juce::FocusChangeListener
{
public:
    explicit OrvelleGUI (OrvelleAudioProcessor* processor);
    ~OrvelleGUI() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void closeOverlay() override;
    void editorTick() override;
    bool isUndoGroupingSuspended() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** A press on the editor's own background takes the keyboard focus. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Shown for the first time (or moved into a window): takes the keyboard focus. */
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    //==============================================================================
    // Controls

    /** Creates the level slider of one harmonic in slot, bound to "params" parameterId
        through the harmonic level range, and adds it visible. */
    void makeHarmonicSlider (std::unique_ptr<tesk::OrvelleSlider>& slot, const char* name, const char* thumbText,
                             juce::Colour colour, const juce::Identifier& parameterId, const juce::String& helpText,
                             int parameterIndex);
    /** Creates a global slider in slot, bound to "params" parameterId through range. */
    void makeHorizontalSlider (std::unique_ptr<tesk::OrvelleSlider>& slot, const char* name,
                               const juce::Identifier& parameterId, const tesk::ParameterRange* range,
                               const juce::String& helpText);
    /** Creates the caption of a global slider in slot; it lets clicks through. */
    void makeCaptionLabel (std::unique_ptr<juce::Label>& slot, const char* text, const juce::String& helpText);

    /** Level sliders enabled by the solos and "strength". */
    void updateHarmonicSliderStates();

    //==============================================================================
    // Settings page, screenshot, size menu

    /** Shows the about and settings page over the blocker. */
    void showGlobalSettings();
    /** True while the settings page is shown in this editor. */
    bool isSettingsPageShown() const;

    /** Writes the screenshot (2.4 times the editor's size) into the pictures folder as
        Orvelle.png, or the first free Orvelle(n).png; returns the file written, or an
        empty File when nothing could be written. The picture shows the preset name
        without a "Screenshots/" folder; the name is changed and restored around it
        without the undo manager, so the undo history stays as it was. */
    juce::File saveScreenshot();
    /** The user's pictures folder, where screenshots go. */
    static juce::File getScreenshotFolder();

    /** The size menu as _resizeMenu shows it. */
    juce::PopupMenu buildSizeMenu();
    /** Shows the GUI size menu at the size button. */
    void _resizeMenu();
    /** Writes a GUI size in percent as "guiscale" and "guiscaleinst", in one undo step. */
    void applyGuiSize (float percent);
    /** Equality of sizes in the menu: relative tolerance of one float epsilon (absolute
        below the smallest normal float); exact equality when a value is not finite. */
    static bool sizesMatch (float a, float b) noexcept;

    //==============================================================================
    // Painting

    /** One number of the level scale: its text and the box it is centred in. */
    struct ScaleMark
    {
        juce::String text;
        juce::Rectangle<float> box;
    };
    /** The level scale beside the first level slider, top to bottom. */
    std::vector<ScaleMark> getLevelScaleMarks() const;
    /** Colours of the seven title letters. */
    std::array<juce::Colour, 7> getTitleColours() const;

    OrvelleAudioProcessor& getOrvelleProcessor() const noexcept;

    //==============================================================================
    // Members, in declaration order.

    std::unique_ptr<tesk::AboutScreen> aboutScreen;
    std::unique_ptr<tesk::GUIBlocker> guiBlocker;
    tesk::DataTree paramsTree { nullptr };
    juce::ValueTree globalParams;
    juce::ValueTree proxyTree;
    std::unique_ptr<juce::TextButton> titleButton;
    std::unique_ptr<tesk::PresetSection> presetSection;
    std::unique_ptr<tesk::IconButtonVT> undoButton;
    std::unique_ptr<tesk::IconButtonVT> redoButton;
    std::unique_ptr<tesk::PathButton> powerButton;
    std::unique_ptr<tesk::SpectrumDisplay> spectrumDisplay;
    std::unique_ptr<tesk::OrvelleSoloButton> phaseButton;
    std::array<std::unique_ptr<tesk::OrvelleSlider>, 5> levelSliders;
    std::array<std::unique_ptr<tesk::OrvelleSoloButton>, 5> soloButtons;
    /** Harmonic under the mouse (0..4), -1 for none. */
    int hoveredIndex = -1;
    /** When hoveredIndex last changed, in milliseconds of hoverClock. */
    double hoverChangeTime = 0.0;
    /** Until when a neighbouring harmonic shows its solo button at once. */
    double stickyUntil = 0.0;
    /** Dynamics, Drive, Spread, Strength. */
    std::array<std::unique_ptr<tesk::OrvelleSlider>, 4> globalSliders;
    std::array<std::unique_ptr<juce::Label>, 4> globalCaptions;
    std::unique_ptr<tesk::PathButton> sizeButton;

    /** Milliseconds for the hover logic (the high-resolution millisecond counter);
        replaceable for tests. */
    std::function<double()> hoverClock;
    /** The pointer in editor coordinates for the hover logic; replaceable for tests. */
    std::function<juce::Point<int>()> mousePosition;

    static constexpr int designWidth = 500;
    static constexpr int designHeight = 400;
    static constexpr float screenshotScale = 2.4f;

private:
    void powerClicked();
    void soloClicked (int harmonic);
    void outputChannelsChanged (const juce::var& value);
    void scheduleRebuild();
    void showPresetNameNow();
    void takeFocusWhenShowing();
    void globalFocusChanged (juce::Component* focusedComponent) override;

    bool rebuildPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleGUI)
};
