// Band gestures that propose the values a band already has: a drag pinned against a
// neighbour band or the end of the frequency range, a gain reset at 0 dB. They change
// nothing, and so they add no undo step.

#include "support/SpectrumFixture.h"

#include "editor/GraphHandleBandWidthGain.h"
#include "editor/GraphHandleRemoveBand.h"
#include "editor/GraphHandleTrackPitch.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class BandGesturesWithoutChange : public testutil::SpectrumFixture
{
public:
    using SpectrumFixture::setBand;
    using SpectrumFixture::viewer;
};
} // namespace

TEST_F (BandGesturesWithoutChange, AGestureThatChangesNoValueAddsNoUndoStep)
{
    struct Case
    {
        const char* name;
        std::function<void (BandGesturesWithoutChange&)> setUp;
        std::function<void (tesk::BandViewer&)> gesture; // performed twice
    };
    const Case cases[] = {
        { "high cut pushed into the neighbour band",
          [] (BandGesturesWithoutChange& f)
          {
              f.setBand (1, 1, 1000.0, 2.0, 0.0); // 500 Hz .. 2 kHz
              f.setBand (2, 1, 6000.0, 2.0, 0.0); // from 3 kHz
          },
          [] (tesk::BandViewer& v) { v.handleValueChanged (v.highCutHandle.get(), { 8000.0, 0.0 }); } },
        { "low cut pushed below the range",
          [] (BandGesturesWithoutChange& f) { f.setBand (1, 1, 1000.0, 2.0, 0.0); },
          [] (tesk::BandViewer& v) { v.handleValueChanged (v.lowCutHandle.get(), { 1.0, 0.0 }); } },
        { "narrow band's main handle pushed into the neighbour and above the gain range",
          [] (BandGesturesWithoutChange& f)
          {
              f.setBand (1, 1, 1000.0, 0.4, 0.0);
              f.setBand (2, 1, 6000.0, 2.0, 0.0);
              f.viewer (1).setActive (true);
          },
          [] (tesk::BandViewer& v) { v.handleValueChanged (v.mainHandle.get(), { 9000.0, 35.0 }); } },
        { "centre pushed into the neighbour band",
          [] (BandGesturesWithoutChange& f)
          {
              f.setBand (1, 1, 1000.0, 2.0, 0.0);
              f.setBand (2, 1, 6000.0, 2.0, 0.0);
          },
          [] (tesk::BandViewer& v) { v.handleValueChanged (v.centreHandle.get(), { 9000.0, 0.0 }); } },
        { "gain reset by a double-click on the gain line",
          [] (BandGesturesWithoutChange& f)
          {
              f.setBand (1, 1, 1000.0, 2.0, 7.5);
              f.viewer (1).setActive (true);
          },
          [] (tesk::BandViewer& v)
          {
              auto& line = *v.gainHandle;
              const auto at = line.getLocalBounds().toFloat().getCentre();
              line.mouseDoubleClick (testutil::mouseEventFor (line, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.setUp (*this);
        const auto before = params().createCopy();
        undo().clearUndoHistory();

        // The first time the band moves (to where it is pinned): one step.
        c.gesture (viewer (1));
        ASSERT_FALSE (params().isEquivalentTo (before)) << "the gesture changed nothing the first time";
        undo().beginNewTransaction();
        ASSERT_TRUE (undo().canUndo());
        const auto pinned = params().createCopy();

        // Again: the values stay, and there is nothing to undo but the first step.
        c.gesture (viewer (1));
        EXPECT_TRUE (params().isEquivalentTo (pinned));
        EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 0) << "a gesture that changed nothing made an undo step";
        undo().undo();
        EXPECT_TRUE (params().isEquivalentTo (before)) << "one undo did not take the band back";
        EXPECT_FALSE (undo().canUndo());
    }
}
