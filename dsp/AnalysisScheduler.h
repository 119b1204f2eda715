#pragma once

#include "dsp/SpectrumAnalyzer.h"

namespace tesk
{
/** Spreads the analyses of several spectrum analysers evenly over the audio blocks.

    An analysis (window, transform, peak hold, smoothing, publication) at once costs far
    more than the block in which its hop ends can carry when blocks are short: at 192 kHz
    one takes longer than a 64-sample block lasts. The scheduler switches the analysers
    to deferred analysis and runs their steps from a queue, in the order the analyses
    began, a little faster than the analysers produce work: every block gets the work of
    its own length, times `headroom`, so each block carries about the same share and
    the queue empties well before the next analyses come due. A step never runs in part,
    so a block may carry one step more than its share; the next blocks carry less.

    Only the analysis at the head of the queue is ever partly done, so analysers whose
    smoothing shares tables and scratch (SpectrumAnalyzer::shareSmoothing) may be
    scheduled together. When a push completes a hop while the analyser's previous
    analysis is still queued, the queue is worked off up to that analysis first.

    Audio thread, except setAnalysers and prepare (preparing thread). Allocates nothing.
*/
class AnalysisScheduler
{
public:
    static constexpr int maxAnalysers = 8;
    /** How much faster than the analysers produce work the queue is worked off. */
    static constexpr double headroom = 1.5;

    /** The analysers to schedule, by index (at most maxAnalysers; not owned). Switches
        deferred analysis on for them. */
    void setAnalysers (SpectrumAnalyzer* const* list, int count) noexcept;

    /** Takes the work rate from the analysers' current sizes, hops and smoothing, and
        forgets queued work. After the analysers were configured; preparing thread. */
    void prepare() noexcept;

    /** Drops queued work and the block credit (after the analysers were reset). */
    void clear() noexcept;

    /** Pushes n samples into analyser `index` (SpectrumAnalyzer::pushSamples). */
    void push (int index, const float* samples, int n, double timeBase) noexcept;

    /** Runs queued steps worth numSamples samples of work; once per block, after the
        block's pushes. */
    void runFor (int numSamples) noexcept;

    /** Runs every queued step. */
    void finishAll() noexcept;

    /** Analyses begun and not yet finished. */
    int getNumQueued() const noexcept { return queueCount; }

    /** Work units per sample that runFor grants (headroom included). */
    double getUnitsPerSample() const noexcept { return unitsPerSample; }

    /** Work units run from the last runFor back to the one before (pushes included). */
    int getWorkOfLastBlock() const noexcept { return workOfLastBlock; }

private:
    /** Finishes queued analyses from the head up to and including analyser index (all
        of them when it is not queued). */
    void finishThrough (int index) noexcept;
    void popFront() noexcept;

    SpectrumAnalyzer* analysers[maxAnalysers] {};
    int numAnalysers = 0;
    int queue[maxAnalysers] {};
    int queueStart = 0;
    int queueCount = 0;
    bool queued[maxAnalysers] {};
    double unitsPerSample = 0.0;
    double credit = 0.0;
    int workSinceLastRun = 0;
    int workOfLastBlock = 0;
};
} // namespace tesk
