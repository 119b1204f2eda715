#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tesk
{
class PluginEditor;

/** The editors' look-and-feel.

    One instance is shared by every editor open in the process and installed as the
    desktop's default look-and-feel (tesk::PluginEditor creates it with the first
    editor and deletes it with the last), so every JUCE component of the editors draws
    in this style.

    Fonts: a font that names no family (JUCE's default sans-serif placeholder) or names
    the interface family "Kelnor" (exact, case-sensitive) renders with the embedded
    interface typefaces: the bold one when its style contains "bold" in any letter
    case, else the regular one. Other families go to JUCE's usual lookup.

    Drawing operations are grouped by component family in the LookNFeel*.cpp files;
    what is not overridden keeps juce::LookAndFeel_V3's behaviour.

    Message thread only.
*/
class LookNFeel : public juce::LookAndFeel_V3,
                  public juce::ReferenceCountedObject
{
public:
    /** Colour identifiers of this look-and-feel, outside JUCE's ranges. */
    enum ColourIds
    {
        calloutBackgroundColourId = 0x70000000, ///< call-out box background; 0xffe7e7e7 at construction
        calloutOutlineColourId    = 0x70000001, ///< call-out box outline; 0x40000000 at construction
        tooltipBackgroundColourId = 0x70000002, ///< tooltip background; set by every editor from its scheme
        tooltipTextColourId       = 0x70000003  ///< tooltip text; set by every editor from its scheme
    };

    /** Makes the two interface typefaces from the embedded font files, sets the
        look-and-feel's own colours and asks for native alert windows. */
    LookNFeel();
    ~LookNFeel() override;

    //==============================================================================
    // Scroll bars (LookNFeelScrollbarsAndTabs.cpp)
    bool areScrollbarButtonsVisible() override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    juce::ImageEffectFilter* getScrollbarEffect() override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize (juce::ScrollBar&) override;

    //==============================================================================
    // Fonts (LookNFeel.cpp)

    /** The embedded bold or regular typeface for the default family and "Kelnor";
        JUCE's lookup for everything else or when the embedded typeface is missing. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    //==============================================================================
    // Buttons, labels, text editors (LookNFeelButtons.cpp; the font in LookNFeel.cpp)
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** Default family, "Regular", height min (0.8 x buttonHeight, 13) rounded half away from zero. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==============================================================================
    // Tree views (LookNFeelScrollbarsAndTabs.cpp), text editors (LookNFeelButtons.cpp),
    // file browsers (LookNFeelScrollbarsAndTabs.cpp)
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    const juce::Drawable* getDefaultFolderImage() override;

    //==============================================================================
    // Popup menus and combo boxes (LookNFeelMenus.cpp; the fonts in LookNFeel.cpp)
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    /** Default family, "Regular", height 15. */
    juce::Font getPopupMenuFont() override;
    /** Every menu window: when it goes while it holds the input focus (an item was
        clicked), the focus passes to the editor the menu was opened from first (see
        tesk::EditorFocusKeeper::watchMenuWindow). */
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    /** Default family, "Regular", height min (0.9 x the box's height, 15), not rounded. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    //==============================================================================
    // Labels and sliders (LookNFeelButtons.cpp; the font in LookNFeel.cpp)
    void drawLabel (juce::Graphics&, juce::Label&) override;
    /** The label's own font; a bold one below height 22 without extra kerning gets an
        extra kerning factor of 0.03. */
    juce::Font getLabelFont (juce::Label&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    //==============================================================================
    // Tooltips (LookNFeelTooltips.cpp)
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** Lays out a help text for a tooltip: left-aligned, wrapped by word at 250 pixels,
        height 13 in the interface typefaces. Each "**" switches between regular and
        bold runs (starting regular, markers not shown; an unclosed marker leaves the
        rest bold); line feeds break the line. */
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    //==============================================================================
    // Tabs (LookNFeelScrollbarsAndTabs.cpp; the font in LookNFeel.cpp)
    int getTabButtonSpaceAroundImage() override;
    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    juce::Rectangle<int> getTabButtonExtraComponentBounds (const juce::TabBarButton&, juce::Rectangle<int>& textArea,
                                                           juce::Component& extraComp) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    /** getInterfaceFont made bold, whatever height is asked for. */
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

    //==============================================================================
    // Table headers (LookNFeelScrollbarsAndTabs.cpp)
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver,
                                bool isMouseDown, int columnFlags) override;

    //==============================================================================
    // Call-out boxes (LookNFeelTooltips.cpp)
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path& path,
                                   juce::Image& cachedImage) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;

    //==============================================================================
    /** The interface family "Kelnor", "Regular", height 15 (preset name, tab buttons). */
    static juce::Font getInterfaceFont();

    /** A copy of text with the ligature characters U+FB01 and U+FB02 replaced by "fi" and
        "fl". Labels, text buttons, toggle buttons and table column headers draw this
        copy; the component's own text keeps its characters. */
    static juce::String expandLigatures (const juce::String& text);

    //==============================================================================
    // Scheme colours for windows outside the editors (LookNFeel.cpp)

    /** Registers an open editor, whose colour scheme then serves the windows that belong
        to no editor: JUCE's own file chooser and alert windows are separate desktop
        windows, and the scheme lookups of their drawing find no editor among their
        parents. The editor opened last that is still open decides, as it decides the
        menu and tooltip colours. Editors register when constructed. */
    void addEditor (PluginEditor& editor);
    /** Takes an editor out again; editors do this when destroyed. */
    void removeEditor (PluginEditor& editor);
    /** The colour for id in the scheme of the editor registered last that is still open
        and has a scheme; transparent black when there is none or it knows no colour
        for id. */
    juce::Colour getSchemeColourOutsideEditors (const juce::Identifier& id) const;

    //==============================================================================
    /** Folder icon, made on the first getDefaultFolderImage call; null before. */
    std::unique_ptr<juce::Drawable> folderImage;
    /** Typeface of the embedded regular font file; null when it cannot be loaded. */
    juce::Typeface::Ptr regularTypeface;
    /** Typeface of the embedded bold font file; null when it cannot be loaded. */
    juce::Typeface::Ptr boldTypeface;

private:
    /** The open editors, in the order they registered. */
    std::vector<juce::Component::SafePointer<PluginEditor>> editors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookNFeel)
};

/** The interface family "Kelnor", "Regular", height 13: menu section headers, slider
    captions and value labels. */
juce::Font defaultFont();

/** The interface family "Kelnor", "Regular", height 10: axis labels, handle readouts,
    frequency labels. */
juce::Font smallFont();

/** Name of the interface family that the embedded typefaces are served under. */
inline constexpr const char* interfaceFontFamily = "Kelnor";
} // namespace tesk
