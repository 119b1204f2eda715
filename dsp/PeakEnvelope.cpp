#include "dsp/PeakEnvelope.h"

#include <algorithm>

namespace tesk
{
namespace
{
constexpr double fixedPointOne = 140737488355328.0; // 2^47

void sizeStage (PeakEnvelope::AverageStage& stage, int length)
{
    stage.entries.assign ((std::size_t) std::max (length, 1), 0);
    stage.position = 0;
    stage.sum = 0;
    stage.scale = fixedPointOne / (double) std::max (length, 1);
}
} // namespace

PeakEnvelope::PeakEnvelope()
{
    for (auto& stage : stages)
        sizeStage (stage, 64);
}

void PeakEnvelope::setWindowLength (int length)
{
    if (length == windowLength)
        return;

    windowLength = length;

    const int half = length / 2;
    maxWindow = half + 1;

    // The smallest power of two above maxWindow.
    int bits = 0;
    for (unsigned v = (unsigned) std::max (maxWindow, 0); v != 0; v >>= 1)
        ++bits;
    const int ringSize = 1 << bits;
    ring.assign ((std::size_t) ringSize, 0.0f);
    queue.assign ((std::size_t) ringSize, 0.0f);
    mask = ringSize - 1;

    const int rest = length - half;
    const int a1 = rest / 3 + 1;
    const int a2 = a1;
    const int a3 = rest - 2 * (rest / 3);
    sizeStage (stages[0], a1);
    sizeStage (stages[1], a2);
    sizeStage (stages[2], a3);

    // Half of each span minus one, summed in single precision; for odd lengths this is
    // (length - 1) / 2 since maxWindow + a1 + a2 + a3 = length + 3.
    float d = (float) (maxWindow - 1) / 2.0f;
    d += (float) (a1 - 1) / 2.0f;
    d += (float) (a2 - 1) / 2.0f;
    d += (float) (a3 - 1) / 2.0f;
    d += 0.001f;
    delay = (int) d;

    clear();
}

void PeakEnvelope::takeIn (float x) noexcept
{
    ring[(std::size_t) ringWrite] = x;
    ringWrite = (ringWrite + 1) & mask;
    ++ringCount;

    // Entries smaller than the new one can never be the maximum again; equal ones stay.
    while (queueCount > 0 && queue[(std::size_t) ((queueWrite - 1) & mask)] < x)
    {
        queueWrite = (queueWrite - 1) & mask;
        --queueCount;
    }
    queue[(std::size_t) queueWrite] = x;
    queueWrite = (queueWrite + 1) & mask;
    ++queueCount;
}

void PeakEnvelope::clear() noexcept
{
    ringWrite = ringCount = 0;
    queueRead = queueWrite = queueCount = 0;

    // The window starts full of zeros, with a maximum of 0.
    if (! ring.empty())
        for (int i = 0; i < maxWindow; ++i)
            takeIn (0.0f);

    for (auto& stage : stages)
    {
        std::fill (stage.entries.begin(), stage.entries.end(), 0);
        stage.position = 0;
        stage.sum = 0;
    }
}
} // namespace tesk
