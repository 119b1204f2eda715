// One image of every widget state the look-and-feel draws, kept for review by eye in
// <build folder>/test-output/lookandfeel-gallery.png; read back, it shows that every
// cell draws something and that the states a user must tell apart look different.

#include "support/EditorTestSupport.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/Icons.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/LookNFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
// Sizes in pixels. Six columns of 170 make an image 1020 wide; the top 12 rows of each cell hold
// the caption, and with 2 left free at the bottom a drawing can be 30 high.
constexpr int cellWidth = 170, cellHeight = 44, captionHeight = 12, columns = 6;

/** Lays out captioned cells row by row and draws into them. */
class Gallery
{
public:
    explicit Gallery (juce::Graphics& graphics) : g (graphics) {}

    // Takes the next grid position, draws the caption, then runs drawing at once with the origin
    // moved to the cell's drawing area. Because it runs before cell() returns, callers can capture
    // locals by reference and change a widget's state between two calls. With index 7 the cell is
    // in column 1, row 1, at (170, 44), and its drawing area is 158 by 30 at (176, 56).
    template <typename Draw>
    void cell (const juce::String& caption, Draw&& drawing)
    {
        const juce::Rectangle<int> area ((index % columns) * cellWidth, (index / columns) * cellHeight, cellWidth, cellHeight);
        ++index;
        const juce::Rectangle<int> drawingArea (area.getX() + 6, area.getY() + captionHeight, cellWidth - 12,
                                                cellHeight - captionHeight - 2);
        // A repeated caption overwrites the earlier entry while cells still goes up, so the two
        // counts drift apart and the size check in the test fails.
        areas[caption] = drawingArea;
        ++cells;

        g.setColour (juce::Colour (0xff606060));
        g.setFont (tesk::smallFont());
        g.drawText (caption, area.withHeight (captionHeight).reduced (4, 0), juce::Justification::centredLeft, true);

        // Puts origin and clip back when the cell ends, so the next caption is placed in image
        // coordinates again. The origin moves first, which is why the clip is given relative to
        // the cell. Clipping keeps an oversized drawing from spilling into a neighbour and
        // distorting its pixel counts.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (drawingArea.getPosition());
        g.reduceClipRegion (drawingArea.withZeroOrigin());
        drawing (g);
    }

    /** Starts a new row unless the current one is empty. */
    void newRow()
    {
        // With 16 positions taken, 16 % 6 is 4, so index moves on by 2 to 18, the start of row 3.
        // With 12 taken the row is just complete and nothing is skipped.
        if (index % columns != 0)
            index += columns - index % columns;
    }

    int rows() const { return (index + columns - 1) / columns; }

    /** Where each cell's drawing went in the image, by caption. */
    std::map<juce::String, juce::Rectangle<int>> areas;
    // Cells actually drawn; index also counts the positions that newRow() skips.
    int cells = 0;

private:
    juce::Graphics& g;
    int index = 0;
};

/** Paints component (laid out at size) at the cell's origin. */
void paintAt (juce::Graphics& g, juce::Component& component, int width, int height)
{
    // The size is set first so that the component can lay out its children before it is painted.
    // paintEntireComponent includes those children and paints at the current origin, wherever the
    // component sits in its parent; true makes it ignore the component's own alpha.
    component.setSize (width, height);
    component.paintEntireComponent (g, true);
}

/** Pixels of area whose colour differs from colour. */
int pixelsDifferingFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The comparison is exact, so a faint antialiased edge pixel counts as much as a solid one.
    // Callers therefore ask for a minimum count instead of any difference at all.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y) != colour ? 1 : 0;
    return count;
}

/** Pixels that differ between two areas of the same size, position by position. */
int pixelsDifferingBetween (const juce::Image& image, juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    // Only the size of a is used, so b must be at least as large. Areas recorded by Gallery all
    // share one size.
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += image.getPixelAt (a.getX() + x, a.getY() + y) != image.getPixelAt (b.getX() + x, b.getY() + y) ? 1 : 0;
    return count;
}

/** The lowest brightness in area: how dark its text is drawn. */
float darkest (const juce::Image& image, juce::Rectangle<int> area)
{
    // 1.0 is the highest brightness, so an empty area returns 1. Borders and fills take part as
    // well, so the result speaks for the text only where text is the darkest thing drawn.
    float lowest = 1.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            lowest = std::min (lowest, image.getPixelAt (x, y).getBrightness());
    return lowest;
}
} // namespace

TEST (WidgetGallery, EveryWidgetStateIsDrawnAndTheStatesDiffer)
{
    // The widgets below become children of this editor, because a JUCE component without a
    // look-and-feel of its own uses its parent's. They are declared later, in an inner block, and
    // so are destroyed before the editor.
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor (&processor, 1100, 800);
    auto& lf = *tesk::PluginEditor::sharedLookAndFeel;

    const juce::Colour background (0xffdcdcdc); // "backgroundtop", the editors' panel colour
    // Room for 16 rows. The cells below use 63 grid positions including the skipped ones, which is
    // 11 rows, so five more rows fit before the height has to grow.
    juce::Image image (juce::Image::ARGB, columns * cellWidth, 16 * cellHeight, true);
    // These carry results out of the block below, since the gallery and the widgets are gone by
    // the time the pixels are checked.
    std::map<juce::String, juce::Rectangle<int>> areas;
    int cells = 0;
    juce::Colour buttonColour, toggleBoxColour;
    {
        // The Graphics object lives only inside this block, so drawing has ended before the image
        // is saved and read back.
        juce::Graphics g (image);
        g.fillAll (background);
        Gallery gallery (g);

        // Text buttons.
        juce::TextButton button ("Save");
        editor.addAndMakeVisible (button);
        button.setSize (120, 24);
        // Calls the look-and-feel's two drawing methods directly, so that over and down can be
        // passed as plain arguments without a real mouse. Toggle state, enablement and connected
        // edges live in the button instead, so each cell sets all three and inherits nothing from
        // the one before. The normal button colour is passed even for a toggled button, which
        // leaves the switch to the selection colour to the look-and-feel.
        const auto buttonCell = [&] (const juce::String& caption, bool over, bool down, bool toggled, bool enabled, int edges)
        {
            gallery.cell (caption, [&] (juce::Graphics& cg)
                          {
                              button.setToggleState (toggled, juce::dontSendNotification);
                              button.setEnabled (enabled);
                              button.setConnectedEdges (edges);
                              lf.drawButtonBackground (cg, button, button.findColour (juce::TextButton::buttonColourId), over, down);
                              lf.drawButtonText (cg, button, over, down);
                          });
        };
        buttonColour = button.findColour (juce::TextButton::buttonColourId);
        buttonCell ("button idle", false, false, false, true, 0);
        buttonCell ("button highlighted", true, false, false, true, 0);
        buttonCell ("button pressed", false, true, false, true, 0);
        buttonCell ("button toggled on", false, false, true, true, 0);
        buttonCell ("button pressed, disabled", false, true, false, false, 0);
        buttonCell ("button disabled", false, false, false, false, 0);
        buttonCell ("connected left", false, false, false, true, juce::Button::ConnectedOnLeft);
        buttonCell ("connected right", false, false, false, true, juce::Button::ConnectedOnRight);
        buttonCell ("connected bottom", false, false, false, true, juce::Button::ConnectedOnBottom);
        button.setConnectedEdges (0);
        button.setToggleState (false, juce::dontSendNotification);
        button.setEnabled (true);
        button.setButtonText ("Two\nlines");
        // 30 is the whole height of a drawing area; a taller button would be cut off by the clip.
        button.setSize (120, 30);
        buttonCell ("text with a line feed", false, false, false, true, 0);
        button.setButtonText ("A long text in a narrow button");
        button.setSize (80, 24);
        buttonCell ("ellipsis", false, false, false, true, 0);
        // The text contains bytes outside ASCII, which juce::String does not accept from a plain
        // char pointer, so it has to go through fromUTF8.
        button.setButtonText (juce::String::fromUTF8 ("\xef\xac\x81le \xef\xac\x82ow (ligatures)"));
        button.setSize (150, 24);
        buttonCell ("ligatures expanded", false, false, false, true, 0);
        gallery.newRow();

        // Toggle buttons.
        juce::ToggleButton toggle ("Show tooltips");
        editor.addAndMakeVisible (toggle);
        toggleBoxColour = toggle.findColour (juce::TextButton::buttonColourId);
        // In C++17 a lambda cannot capture structured bindings by default, so the drawing lambda
        // copies them with on = on and enabled = enabled.
        for (const auto& [caption, on, enabled] : { std::tuple ("toggle off", false, true), std::tuple ("toggle on", true, true),
                                                    std::tuple ("toggle off, disabled", false, false),
                                                    std::tuple ("toggle on, disabled", true, false) })
            gallery.cell (caption, [&, on = on, enabled = enabled] (juce::Graphics& cg)
                          {
                              toggle.setToggleState (on, juce::dontSendNotification);
                              toggle.setEnabled (enabled);
                              toggle.setSize (150, 20);
                              lf.drawToggleButton (cg, toggle, false, false);
                          });
        gallery.newRow();

        // Labels, ellipsis label, text editor, slider text box.
        juce::Label label ({}, "Label text");
        editor.addAndMakeVisible (label);
        label.setColour (juce::Label::outlineColourId, juce::Colour (0xff808080));
        gallery.cell ("label", [&] (juce::Graphics& cg) { paintAt (cg, label, 150, 22); });
        // State is changed between the calls, which works because cell() draws immediately. The
        // label is enabled again before the bold cell, so that cell shows the changed font and not
        // the disabled look.
        label.setEnabled (false);
        gallery.cell ("label, disabled", [&] (juce::Graphics& cg) { paintAt (cg, label, 150, 22); });
        label.setEnabled (true);
        label.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", 15.0f));
        gallery.cell ("label, bold (kerned)", [&] (juce::Graphics& cg) { paintAt (cg, label, 150, 22); });

        tesk::LabelLeftEllipses ellipsis ({}, "Category/Subcategory/Name");
        editor.addAndMakeVisible (ellipsis);
        ellipsis.setFont (tesk::LookNFeel::getInterfaceFont());
        ellipsis.setColour (juce::Label::backgroundColourId, juce::Colours::white);
        gallery.cell ("ellipsis label, 80 px", [&] (juce::Graphics& cg) { paintAt (cg, ellipsis, 80, 20); });
        // Uses the same 80 px width as the cell before, so the two cells differ only in their
        // text.
        gallery.cell ("ellipsis label, fits", [&] (juce::Graphics& cg)
                      {
                          ellipsis.setText ("Bass/Warm", juce::dontSendNotification);
                          paintAt (cg, ellipsis, 80, 20);
                      });

        juce::TextEditor textEditor;
        editor.addAndMakeVisible (textEditor);
        textEditor.setText ("Text editor");
        gallery.cell ("text editor", [&] (juce::Graphics& cg) { paintAt (cg, textEditor, 150, 24); });
        gallery.newRow();

        // Combo boxes.
        juce::ComboBox combo;
        editor.addAndMakeVisible (combo);
        // The item ID must not be 0, which JUCE reserves for "nothing selected".
        combo.addItem ("125 %", 1);
        combo.setSelectedId (1, juce::dontSendNotification);
        gallery.cell ("combo box", [&] (juce::Graphics& cg) { paintAt (cg, combo, 120, 24); });
        combo.setEnabled (false);
        gallery.cell ("combo box, disabled", [&] (juce::Graphics& cg) { paintAt (cg, combo, 120, 24); });
        gallery.newRow();

        // Popup menu items.
        const auto menuCell = [&] (const juce::String& caption, bool separator, bool active, bool highlighted, bool ticked,
                                   bool subMenu, const juce::String& shortcut, bool withParent = false)
        {
            // The background comes first because the item is painted over it. The item covers rows
            // 5 to 24 of the 30, so a strip of plain menu background stays visible above and
            // below. The two null pointers at the end mean no icon and no special text colour.
            gallery.cell (caption, [&] (juce::Graphics& cg)
                          {
                              // An empty component that exists only to be named in the options,
                              // which is how the look-and-feel can learn that a menu sits inside a
                              // parent. It is local to the lambda and outlives both drawing calls.
                              juce::Component parent;
                              lf.drawPopupMenuBackgroundWithOptions (cg, 158, 30,
                                                                     withParent ? juce::PopupMenu::Options().withParentComponent (&parent)
                                                                                : juce::PopupMenu::Options());
                              lf.drawPopupMenuItem (cg, { 0, 5, 158, 20 }, separator, active, highlighted, ticked, subMenu,
                                                    "Menu item", shortcut, nullptr, nullptr);
                          });
        };
        menuCell ("menu item", false, true, false, false, false, {});
        menuCell ("highlighted", false, true, true, false, false, {});
        menuCell ("disabled, under the mouse", false, false, true, false, false, {});
        menuCell ("ticked", false, true, false, true, false, {});
        menuCell ("sub-menu", false, true, false, false, true, {});
        menuCell ("shortcut", false, true, false, false, false, "Ctrl+S");
        menuCell ("separator", true, true, false, false, false, {});
        menuCell ("inside a parent (rounded)", false, true, false, false, false, {}, true);
        gallery.cell ("section header", [&] (juce::Graphics& cg)
                      {
                          lf.drawPopupMenuBackground (cg, 158, 30);
                          lf.drawPopupMenuSectionHeader (cg, { 0, 0, 158, 30 }, "GUI Size");
                      });
        gallery.newRow();

        // Scroll bars and tree-view triangles.
        juce::ScrollBar scrollBar (true);
        editor.addAndMakeVisible (scrollBar);
        for (const auto& [caption, over] : { std::pair ("scroll bars", false), std::pair ("scroll bars, mouse over", true) })
            gallery.cell (caption, [&, over = over] (juce::Graphics& cg)
                          {
                              // One scroll bar object serves both drawings, because position,
                              // direction and thumb are passed as arguments: a vertical bar of 16
                              // by 30 with an 18 px thumb, and a horizontal one of 120 by 16 with
                              // a 60 px thumb. The last two flags are mouse over and mouse down.
                              lf.drawScrollbar (cg, scrollBar, 0, 0, 16, 30, true, 4, 18, over, false);
                              lf.drawScrollbar (cg, scrollBar, 24, 7, 120, 16, false, 30, 60, over, false);
                          });
        gallery.cell ("tree view: closed, open, hover", [&] (juce::Graphics& cg)
                      {
                          lf.drawTreeviewPlusMinusBox (cg, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::white, false, false);
                          lf.drawTreeviewPlusMinusBox (cg, { 24.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::white, true, false);
                          lf.drawTreeviewPlusMinusBox (cg, { 48.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::white, true, true);
                          // The dark strip has to be painted before the two boxes that stand on
                          // it. It has the same colour as the background passed with them, and
                          // from x 76 to 145 it covers both boxes, at 78 and 102.
                          cg.setColour (juce::Colour (0xff202020));
                          cg.fillRect (76, 0, 70, 20);
                          lf.drawTreeviewPlusMinusBox (cg, { 78.0f, 0.0f, 20.0f, 20.0f }, juce::Colour (0xff202020), false, false);
                          lf.drawTreeviewPlusMinusBox (cg, { 102.0f, 0.0f, 20.0f, 20.0f }, juce::Colour (0xff202020), true, true);
                      });
        gallery.cell ("folder icon", [&] (juce::Graphics& cg)
                      { lf.getDefaultFolderImage()->drawWithin (cg, { 0.0f, 0.0f, 30.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f); });
        gallery.newRow();

        // Tabs and a table header.
        juce::TabbedButtonBar tabs (juce::TabbedButtonBar::TabsAtTop);
        editor.addAndMakeVisible (tabs);
        // Tab buttons get their bounds from the bar, while drawTabButton is handed only the
        // button. The bar therefore needs its size, its tabs and its current index before the
        // cells are drawn.
        tabs.setBounds (0, 0, 300, 26);
        tabs.addTab ("Front", juce::Colours::white, -1);
        tabs.addTab ("Back", juce::Colours::white, -1);
        tabs.addTab ("Disabled", juce::Colours::white, -1);
        tabs.setCurrentTabIndex (0);
        tabs.getTabButton (2)->setEnabled (false);
        // The caption is built from the tab's text, as in "tab: Front". The comparisons further
        // down look cells up by these exact strings, so a renamed tab has to be renamed there too.
        for (int i = 0; i < 3; ++i)
            gallery.cell ("tab: " + tabs.getTabButton (i)->getButtonText(), [&, i] (juce::Graphics& cg)
                          { lf.drawTabButton (*tabs.getTabButton (i), cg, false, false); });
        // Uses the Back tab, so that compared with "tab: Back" only the mouse flag differs, not
        // the selection.
        gallery.cell ("tab, mouse over", [&] (juce::Graphics& cg) { lf.drawTabButton (*tabs.getTabButton (1), cg, true, false); });
        gallery.cell ("tab, pressed", [&] (juce::Graphics& cg) { lf.drawTabButton (*tabs.getTabButton (1), cg, false, true); });

        juce::TableHeaderComponent header;
        editor.addAndMakeVisible (header);
        header.addColumn ("Name", 1, 70);
        header.addColumn ("A long column title", 2, 80);
        gallery.cell ("table header", [&] (juce::Graphics& cg) { paintAt (cg, header, 158, 22); });
        gallery.newRow();

        // Tooltip and call-out box.
        gallery.cell ("tooltip", [&] (juce::Graphics& cg)
                      {
                          const juce::String tip = "**Undo** the last step.";
                          // The look-and-feel chooses the size of the tooltip. Only width and
                          // height are used, because the cell's origin already decides where it is
                          // drawn; anything beyond 158 by 30 is clipped.
                          const auto bounds = lf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 1000, 1000 });
                          lf.drawTooltip (cg, tip, bounds.getWidth(), bounds.getHeight());
                      });
        juce::Component content;
        content.setSize (100, 40);
        // callOut refers to content without owning it, so content is declared first and destroyed
        // last.
        juce::CallOutBox callOut (content, { 500, 500, 10, 10 }, &editor);
        gallery.cell ("call-out box", [&] (juce::Graphics& cg)
                      {
                          juce::Path shape;
                          // A hand-made outline stands in for the one a call-out box computes: a
                          // body of 140 by 22 with a pointer whose base lies on the upper edge at
                          // y 6 and whose tip is at (70, 0). It stays inside the 158 by 30 drawing
                          // area.
                          shape.addRoundedRectangle (1.0f, 6.0f, 140.0f, 22.0f, 4.0f);
                          shape.addTriangle (60.0f, 6.0f, 70.0f, 0.0f, 80.0f, 6.0f);
                          // The method takes its cache image by non-const reference, so a named
                          // variable is needed even though the result is dropped.
                          juce::Image unused;
                          lf.drawCallOutBoxBackground (callOut, cg, shape, unused);
                      });
        gallery.newRow();

        // Icons, plain and on icon buttons.
        gallery.cell ("icons", [&] (juce::Graphics& cg)
                      {
                          const juce::Colour ink (0xff141414);
                          std::unique_ptr<juce::Drawable> icons[] = {
                              tesk::Icons::createCrossIcon (ink),          tesk::Icons::createPowerIcon (ink, false),
                              tesk::Icons::createPowerIcon (ink, true),    tesk::Icons::createUndoRedoIcon (false, ink),
                              tesk::Icons::createUndoRedoIcon (true, ink), tesk::Icons::createTwoWavesIcon (ink),
                          };
                          // Each icon is 22 px wide with a gap of 4, so the sixth starts at 130
                          // and ends at 152, still inside the 158 px cell.
                          float x = 0.0f;
                          for (auto& icon : icons)
                          {
                              icon->drawWithin (cg, { x, 2.0f, 22.0f, 22.0f }, juce::RectanglePlacement::centred, 1.0f);
                              x += 26.0f;
                          }
                      });
        tesk::IconButtonVT undo ("undo");
        editor.addAndMakeVisible (undo);
        auto undoIcon = tesk::Icons::createUndoRedoIcon (false, juce::Colour (0xff141414));
        undo.setImages (undoIcon.get());
        // Alpha 0xbf is about 75 %, so the panel shows through the normal colour, while the
        // toggled colour below is opaque.
        undo.setColour (juce::TextButton::buttonColourId, juce::Colour (0xbfd3d3d3));
        undo.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffa52a));
        undo.imageInset = 1.0f;
        gallery.cell ("icon button", [&] (juce::Graphics& cg) { paintAt (cg, undo, 24, 24); });
        undo.setToggleState (true, juce::dontSendNotification);
        gallery.cell ("icon button, toggled on", [&] (juce::Graphics& cg) { paintAt (cg, undo, 24, 24); });
        areas = gallery.areas;
        cells = gallery.cells;
    }
    testutil::saveImageForReview (image, "lookandfeel-gallery");

    // Every cell draws something on the panel (each caption names one cell).
    ASSERT_EQ ((int) areas.size(), cells);
    // Captions lie above the recorded areas, so caption text cannot make an empty cell pass. More
    // than 20 of the 4740 pixels in an area must differ from the panel.
    for (const auto& [caption, area] : areas)
        EXPECT_GT (pixelsDifferingFrom (image, area, background), 20) << caption;

    // States a user must tell apart look different.
    const std::pair<const char*, const char*> differing[] {
        { "button idle", "button highlighted" },   { "button idle", "button pressed" },
        { "button highlighted", "button pressed" }, { "button idle", "button toggled on" },
        { "button idle", "button disabled" },      { "button pressed", "button pressed, disabled" },
        { "toggle off", "toggle on" },             { "toggle off", "toggle off, disabled" },
        { "toggle on", "toggle on, disabled" },    { "label", "label, disabled" },
        { "combo box", "combo box, disabled" },    { "menu item", "highlighted" },
        { "menu item", "disabled, under the mouse" }, { "menu item", "ticked" },
        { "menu item", "sub-menu" },               { "scroll bars", "scroll bars, mouse over" },
        { "tab: Front", "tab: Back" },             { "tab: Back", "tab: Disabled" },
        { "tab: Back", "tab, mouse over" },        { "tab, mouse over", "tab, pressed" },
        { "icon button", "icon button, toggled on" },
    };
    // The two captions differ but lie outside the areas, so only the drawings count. Anything up
    // to 10 differing pixels is treated as looking the same.
    for (const auto& [a, b] : differing)
        EXPECT_GT (pixelsDifferingBetween (image, areas.at (a), areas.at (b)), 10) << a << " / " << b;

    // Reads a pixel in the coordinates the drawing code used, relative to the cell's drawing area.
    // For "button highlighted", the second cell, that area starts at (176, 12), so (10, 12) is
    // pixel (186, 24) of the image.
    const auto pixel = [&] (const char* caption, int x, int y)
    {
        const auto area = areas.at (caption);
        return image.getPixelAt (area.getX() + x, area.getY() + y);
    };
    // The expected fills below are first blended over the panel colour with overlaidWith, because
    // the image holds the blended result and a translucent colour would not match it directly.
    const auto selection = editor.colourScheme->getColour (tesk::colourid::selectionmain);
    const auto selectionDisabled = editor.colourScheme->getColour (tesk::colourid::selectiondisabled);

    // Button fills, left of the text: the button colour, the selection colour while
    // pressed or on, its disabled grey for a disabled button pressed.
    EXPECT_TRUE (testutil::coloursNear (pixel ("button idle", 10, 12), background.overlaidWith (buttonColour)));
    EXPECT_TRUE (testutil::coloursNear (pixel ("button highlighted", 10, 12), background.overlaidWith (buttonColour)));
    EXPECT_TRUE (testutil::coloursNear (pixel ("button disabled", 10, 12), background.overlaidWith (buttonColour)));
    EXPECT_TRUE (testutil::coloursNear (pixel ("button pressed", 10, 12), background.overlaidWith (selection)));
    EXPECT_TRUE (testutil::coloursNear (pixel ("button toggled on", 10, 12), background.overlaidWith (selection)));
    EXPECT_TRUE (testutil::coloursNear (pixel ("button pressed, disabled", 10, 12), background.overlaidWith (selectionDisabled)));

    // Under the mouse the button grows by half a pixel on each side: its outermost
    // column is half covered, while the idle button leaves it to the panel.
    EXPECT_EQ (pixel ("button idle", 0, 12), background);
    EXPECT_NE (pixel ("button highlighted", 0, 12), background);
    // The button is 120 px wide, so 119 is its last column; equal pixels at both ends show that it
    // grows evenly.
    EXPECT_EQ (pixel ("button highlighted", 119, 12), pixel ("button highlighted", 0, 12));

    // Disabled text is lighter.
    EXPECT_GT (darkest (image, areas.at ("button disabled")), darkest (image, areas.at ("button idle")) + 0.1f);
    // The margin of 0.1 asks for a difference in brightness that can be seen, not one caused by
    // rounding.
    EXPECT_GT (darkest (image, areas.at ("label, disabled")), darkest (image, areas.at ("label")) + 0.1f);

    // The toggle's round box, beside its cross: the selection colour when on.
    EXPECT_TRUE (testutil::coloursNear (pixel ("toggle off", 7, 10), background.overlaidWith (toggleBoxColour)));
    // The toggle is 20 px high, so row 10 is halfway down the box.
    EXPECT_TRUE (testutil::coloursNear (pixel ("toggle on", 7, 10), background.overlaidWith (selection)));

    // A highlighted menu item is filled with the highlight; a disabled one under the
    // mouse is not.
    const auto highlight = lf.findColour (juce::PopupMenu::highlightedBackgroundColourId);
    // The highlight is blended over the pixel of the plain menu item, not over the panel, because
    // the menu's own background lies beneath it. Row 8 is inside the item, which starts at row 5.
    EXPECT_TRUE (testutil::coloursNear (pixel ("highlighted", 10, 8), pixel ("menu item", 10, 8).overlaidWith (highlight)));
    EXPECT_EQ (pixel ("disabled, under the mouse", 10, 8), pixel ("menu item", 10, 8));
}
