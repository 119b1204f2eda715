/*
 * Generates deterministic test signals and measures level, phase and lag in sample buffers. The
 * tone measurements all go through one correlation against a complex exponential, which differs
 * between them only in whether a window is applied. Nothing is kept between calls, so results
 * depend on the arguments alone. Ranges are not checked against the buffer, so callers must keep
 * start and count inside it.
 */
#include "support/SignalMeasure.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testutil
{
std::vector<float> sine (double frequency, double sampleRate, int numSamples, double amplitude, double phase, long startSample)
{
    std::vector<float> out ((size_t) std::max (numSamples, 0));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) (amplitude * std::sin (2.0 * pi * frequency * (double) (startSample + (long) i) / sampleRate + phase));
    return out;
}

std::vector<double> sineDouble (double frequency, double sampleRate, int numSamples, double amplitude, double phase, long startSample)
{
    std::vector<double> out ((size_t) std::max (numSamples, 0));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * std::sin (2.0 * pi * frequency * (double) (startSample + (long) i) / sampleRate + phase);
    return out;
}

std::vector<float> noise (int numSamples, unsigned seed, double amplitude)
{
    std::mt19937 rng (seed);
    // The bounds must be ordered, so amplitude must not be negative. The engine's sequence is
    // fixed by the standard but the distribution's mapping is not, so exact samples may differ
    // between standard libraries.
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) std::max (numSamples, 0));
    for (auto& v : out)
        v = (float) dist (rng);
    return out;
}

namespace
{
template <typename T>
std::complex<double> correlate (const T* x, int count, double frequency, double sampleRate, bool windowed)
{
    std::complex<double> acc {};
    double windowSum = 0.0;
    const double w = 2.0 * pi * frequency / sampleRate;
    for (int n = 0; n < count; ++n)
    {
        double win = 1.0;
        if (windowed)
        {
            // Dividing by count rather than count - 1 makes the window periodic; it starts at
            // 0.00006 for n = 0.
            const double t = 2.0 * pi * (double) n / (double) count;
            win = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        }
        windowSum += win;
        acc += (double) x[n] * win * std::polar (1.0, -w * (double) n);
    }
    // A real sine puts half its amplitude at the positive frequency, hence the 2; at 0 Hz a
    // constant 1 therefore reads as 2. The floor keeps an empty range at 0 instead of dividing by
    // zero.
    return acc * (2.0 / std::max (windowSum, 1e-300));
}
} // namespace

std::complex<double> toneAt (const float* x, int count, double frequency, double sampleRate)
{
    return correlate (x, count, frequency, sampleRate, false);
}

std::complex<double> toneAt (const std::vector<float>& x, int start, int count, double frequency, double sampleRate)
{
    return correlate (x.data() + start, count, frequency, sampleRate, false);
}

std::complex<double> toneAt (const std::vector<double>& x, int start, int count, double frequency, double sampleRate)
{
    return correlate (x.data() + start, count, frequency, sampleRate, false);
}

double amplitudeAt (const std::vector<float>& x, int start, int count, double frequency, double sampleRate)
{
    return std::abs (correlate (x.data() + start, count, frequency, sampleRate, true));
}

double sinePhaseAt (const std::vector<float>& x, int start, int count, double frequency, double sampleRate)
{
    // The windowed correlation gives the cosine phase at the window's start; sin(x) = cos(x - pi/2).
    return wrapPhase (std::arg (correlate (x.data() + start, count, frequency, sampleRate, true)) + pi / 2);
}

double rms (const float* x, int count)
{
    if (count <= 0)
        return 0.0;
    double acc = 0.0;
    for (int i = 0; i < count; ++i)
        acc += (double) x[i] * (double) x[i];
    return std::sqrt (acc / count);
}

double rms (const std::vector<float>& x, int start, int count)
{
    // A negative count means up to the end: start 10 in 100 samples gives 90.
    if (count < 0)
        count = (int) x.size() - start;
    return rms (x.data() + start, count);
}

double peak (const std::vector<float>& x, int start, int count)
{
    if (count < 0)
        count = (int) x.size() - start;
    double p = 0.0;
    for (int i = start; i < start + count; ++i)
        p = std::max (p, (double) std::abs (x[(size_t) i]));
    return p;
}

// Zero or negative gain gives a finite -400 dB, so comparisons and differences stay usable.
double gainToDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -400.0; }
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

double wrapPhase (double radians)
{
    // The remainder keeps its sign and lies within one turn of zero, so a single correction is
    // enough: 3 pi / 2 becomes -pi / 2, and -pi becomes pi.
    double r = std::fmod (radians, 2.0 * pi);
    if (r <= -pi)
        r += 2.0 * pi;
    else if (r > pi)
        r -= 2.0 * pi;
    return r;
}

int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestValue = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double acc = 0.0;
        // The overlap can shrink as the lag grows, and the sum is not normalised for that.
        for (size_t n = 0; n + (size_t) lag < y.size() && n < x.size(); ++n)
            acc += (double) x[n] * (double) y[n + (size_t) lag];
        // The strict comparison keeps the smallest lag on a tie, so silent or empty input gives 0.
        if (acc > bestValue)
        {
            bestValue = acc;
            best = lag;
        }
    }
    return best;
}
} // namespace testutil
