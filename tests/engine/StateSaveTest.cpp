// Saved state of the product right after host changes: a host that sets parameters and
// takes the state at once (no timer tick in between) finds every new value in it, and a
// fresh instance restores them. The hand-over before the save behaves like the tick's:
// no undo step, no gesture, no echo to the host.

#include "EngineHarness.h"
#include "support/ProbeProcessor.h"

#include "framework/processor/PluginState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using enginetest::Harness;

namespace
{
/** A normalised value away from the current one that the parameter holds exactly: the
    other end for a switch or a list, a point well inside the range otherwise. */
float valueAwayFrom (const juce::AudioProcessorParameter& p)
{
    const float current = p.getValue();
    if (p.isDiscrete() || p.getNumSteps() <= 16)
        return current < 0.5f ? 1.0f : 0.0f;
    return current < 0.5f ? 0.8125f : 0.1875f;
}
} // namespace

TEST (StateSave, HostChangesAreInAStateTakenAtOnce)
{
    struct Case
    {
        const char* what;
        std::vector<int> indices;
    };
    std::vector<int> all;
    for (int i = 0; i < orvelle::param::count; ++i)
        all.push_back (i);
    const Case cases[] = { { "Spread alone", { orvelle::param::stereoSpread } }, { "all 32 parameters", all } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness h;
        h.prepare (48000.0, 512);
        auto& p = h.p();
        ASSERT_EQ ((int) p.hostParams.size(), 32);

        std::vector<std::unique_ptr<testutil::ParameterSpy>> spies;
        std::vector<float> expected;
        for (const int i : c.indices)
        {
            auto& param = h.hostParam (i);
            expected.push_back (valueAwayFrom (param));
            spies.push_back (std::make_unique<testutil::ParameterSpy> (param));
            param.setValue (expected.back()); // as a host writes: no notification of its own
        }

        juce::MemoryBlock saved;
        p.getStateInformation (saved); // no tick in between

        const auto state = tesk::decodeState (saved.getData(), saved.getSize());
        const auto savedParams = state.getChildWithName (tesk::id::params);
        ASSERT_TRUE (savedParams.isValid());
        for (std::size_t k = 0; k < c.indices.size(); ++k)
        {
            auto& param = h.hostParam (c.indices[k]);
            EXPECT_NEAR ((double) savedParams.getProperty (param.propertyId), (double) param.getPlainValue(),
                         1e-6 * (1.0 + std::abs ((double) param.getPlainValue())))
                << param.propertyId.toString();
        }

        // The hand-over went into the live tree the way the tick's does.
        EXPECT_FALSE (p.undoManager->canUndo());
        for (const auto& spy : spies)
        {
            EXPECT_EQ (spy->valueChanges, 0) << spy->param.getName (100);
            EXPECT_EQ (spy->gestureStarts, 0) << spy->param.getName (100);
        }

        Harness fresh;
        fresh.p().setStateInformation (saved.getData(), (int) saved.getSize());
        for (std::size_t k = 0; k < c.indices.size(); ++k)
            EXPECT_NEAR (fresh.hostParam (c.indices[k]).getValue(), expected[k], 1e-4f)
                << fresh.hostParam (c.indices[k]).getName (100);
    }
}
