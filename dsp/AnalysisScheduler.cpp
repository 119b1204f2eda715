#include "dsp/AnalysisScheduler.h"

#include <algorithm>

namespace tesk
{
void AnalysisScheduler::setAnalysers (SpectrumAnalyzer* const* list, int count) noexcept
{
    numAnalysers = std::clamp (count, 0, maxAnalysers);
    for (int i = 0; i < numAnalysers; ++i)
    {
        analysers[i] = list[i];
        if (analysers[i] != nullptr)
            analysers[i]->setDeferredAnalysis (true);
    }
    clear();
}

void AnalysisScheduler::prepare() noexcept
{
    // Each analyser produces one analysis per hop.
    double perSample = 0.0;
    for (int i = 0; i < numAnalysers; ++i)
        if (analysers[i] != nullptr)
            perSample += (double) analysers[i]->getAnalysisCost() / (double) std::max (analysers[i]->hop, 1);
    unitsPerSample = headroom * perSample;
    clear();
}

void AnalysisScheduler::clear() noexcept
{
    queueStart = queueCount = 0;
    std::fill (std::begin (queued), std::end (queued), false);
    credit = 0.0;
    workSinceLastRun = workOfLastBlock = 0;
}

void AnalysisScheduler::popFront() noexcept
{
    queued[queue[queueStart]] = false;
    queueStart = (queueStart + 1) % maxAnalysers;
    --queueCount;
}

void AnalysisScheduler::finishThrough (int index) noexcept
{
    while (queueCount > 0)
    {
        const int front = queue[queueStart];
        while (analysers[front]->isAnalysisPending())
            workSinceLastRun += analysers[front]->runAnalysisStep();
        popFront();
        if (front == index)
            return;
    }
}

void AnalysisScheduler::push (int index, const float* samples, int n, double timeBase) noexcept
{
    if (index < 0 || index >= numAnalysers || analysers[index] == nullptr)
        return;

    auto& analyser = *analysers[index];

    // A hop that ends in this push begins a new analysis, which first finishes the
    // previous one; and a push that spans two hops finishes the first analysis inside.
    // Either would run smoothing passes out of order: work off the queue first.
    const int untilHop = analyser.samplesUntilAnalysis();
    if (n >= untilHop && (analyser.isAnalysisPending() || n - untilHop >= analyser.hop))
        finishThrough (index);

    analyser.pushSamples (samples, n, timeBase);

    if (analyser.isAnalysisPending() && ! queued[index])
    {
        queue[(queueStart + queueCount) % maxAnalysers] = index;
        ++queueCount;
        queued[index] = true;
    }
}

void AnalysisScheduler::runFor (int numSamples) noexcept
{
    credit += unitsPerSample * (double) std::max (numSamples, 0);

    while (queueCount > 0 && credit > 0.0)
    {
        const int front = queue[queueStart];
        const int work = analysers[front]->runAnalysisStep();
        credit -= (double) work;
        workSinceLastRun += work;
        if (! analysers[front]->isAnalysisPending())
            popFront();
    }
    workOfLastBlock = workSinceLastRun;
    workSinceLastRun = 0;

    // Credit is not saved up while nothing waits, so work that comes later is spread
    // again; a debt from the last step is paid by the next blocks.
    if (queueCount == 0)
        credit = std::min (credit, 0.0);
}

void AnalysisScheduler::finishAll() noexcept
{
    finishThrough (-1);
}
} // namespace tesk
