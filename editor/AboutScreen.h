#pragma once

#include "editor/PixelAlignedCache.h"
#include "framework/editor/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OrvelleGUI;

namespace tesk
{
/** The about and settings page that the product editor shows above its controls when
    the title is clicked: product name and version, credits, build information, the
    hover-help switch, and buttons for the update check, the PDF manual and two web
    pages.

    The editor creates the page once and keeps it; showing it adds it centred above a
    blocker (OrvelleGUI::showGlobalSettings), a click on the page outside its buttons
    closes it again (the labels let clicks through to the page). The tooltips toggle
    refers to "globalparams" "tooltips" through the processor's undo manager, so it
    shows the per-user setting and changes it undoably.

    Web pages and the manual open through the desktop (xdg-open, no shell); where the
    desktop has no opener nothing is reported. A missing manual shows a warning in a
    message sheet inside the editor (tesk::showMessageSheet).

    Fixed size 210 x 254. Message thread only.
*/
class AboutScreen : public juce::Component,
                    public PluginComponent,
                    public juce::Button::Listener
{
public:
    /** editor becomes the page's owner at once, so colours resolve before the page is
        shown. */
    explicit AboutScreen (OrvelleGUI* editor);
    ~AboutScreen() override;

    /** A mouse-up that reaches the page itself: closes the overlay of the nearest
        enclosing OrvelleGUI and takes the page out of it. Nothing without one. */
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** The update-check address: the maker's web server, "/orvelle/updatecheck.php" and
        "?v=" with the product version. */
    static juce::String getUpdateCheckUrl();
    /** Where the manual is looked for: "Orvelle Manual.pdf" in the per-user data folder
        (an empty File when there is no data folder). */
    static juce::File getManualFile();

    /** Opens a web address or a file with the desktop's default application; returns
        whether an opener could be started. Replaceable, so tests see what would open. */
    std::function<bool (const juce::String&)> openWithDesktop;
    /** Shows a warning (title, message, button text): an asynchronous message sheet in
        the page's editor, without callback. Replaceable, so tests see the texts. */
    std::function<void (const juce::String&, const juce::String&, const juce::String&)> showWarning;

    //==============================================================================
    /** "globalparams" of the editor's state tree. */
    juce::ValueTree settingsTree;
    std::unique_ptr<juce::Label> noticeLabel;
    std::unique_ptr<juce::Label> designCreditLabel;
    std::unique_ptr<juce::Label> developmentCreditLabel;
    std::unique_ptr<juce::Label> buildLabel;
    std::unique_ptr<juce::TextButton> updateButton;
    std::unique_ptr<juce::TextButton> makerWebButton;
    std::unique_ptr<juce::TextButton> designerWebButton;
    std::unique_ptr<juce::TextButton> manualButton;
    std::unique_ptr<juce::ToggleButton> tooltipsToggle;
    /** Rounded panel with its shadow, at the physical pixel scale. */
    PixelAlignedCache backgroundCache;

private:
    void showManual();
    int tooltipsToggleWidthForText() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutScreen)
};
} // namespace tesk
