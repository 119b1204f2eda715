#include "dsp/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
PitchDetector::PitchDetector()
{
    setSize (1024);
}

PitchDetector::~PitchDetector() = default;

void PitchDetector::setSize (int n)
{
    if (n == size || n < 1)
        return;

    size = n;
    work.resize (2 * n);
    leadingEnergy.resize (n / 2);
    trailingEnergy.resize (n / 2);
    transform = std::make_unique<RealFFT> (2 * n);
}

PitchResult PitchDetector::detect (const float* x, int method) noexcept
{
    PitchResult result; // frequency 1 (lag 1), clarity 0: "no pitch"

    const int n = size;
    if (method != normalisedDifference || n < 2 || transform == nullptr || work.data == nullptr
        || leadingEnergy.data == nullptr || trailingEnergy.data == nullptr)
        return result;

    const int h = n / 2;
    float* r = work.data;

    // Autocorrelation without wrap-around: zero-pad to 2n, take the power spectrum and
    // transform it back. The inverse is unnormalised, so scale by 1/(2n).
    std::copy (x, x + n, r);
    std::fill (r + n, r + 2 * n, 0.0f);

    transform->forward (r);
    float* re = transform->work.first.data;
    float* im = transform->work.second.data;
    for (int k = 0; k < transform->bins; ++k)
    {
        re[k] = re[k] * re[k] + im[k] * im[k];
        im[k] = 0.0f;
    }
    transform->inverse (r);

    const float scale = transform->reciprocal;
    for (int i = 0; i < 2 * n; ++i)
        r[i] *= scale;

    // Energies of the overlapping parts at lag t, by running subtraction.
    float energy = 0.0f;
    for (int i = 0; i < n; ++i)
        energy += x[i] * x[i];

    float* leading = leadingEnergy.data;   // samples 0 .. n-1-t; later the normalised difference c[t]
    float* trailing = trailingEnergy.data; // samples t .. n-1
    {
        float lead = energy;
        float trail = energy;
        const int count = std::max (h, 1);
        for (int t = 0; t < count; ++t)
        {
            if (t > 0)
            {
                lead -= x[n - t] * x[n - t];
                trail -= x[t - 1] * x[t - 1];
            }
            leading[t] = lead;
            trailing[t] = trail;
        }
    }

    // Difference function d[t] = sum (x[i] - x[i+t])^2, corrected for the shrinking
    // overlap by a cubic in t/h, then normalised by its cumulative mean. d overwrites r,
    // c overwrites the leading energy. A silent frame gives 0/0 = NaN for c: every
    // comparison below then fails and the result stays "no pitch".
    if (n > 3)
    {
        const float step = 1.0f / (float) h;
        float s = 0.0f;
        float total = 0.0f;
        const int last = std::max (h, 2);
        for (int t = 1; t < last; ++t)
        {
            s += step;
            const float d = (leading[t] + trailing[t] - 2.0f * r[t])
                            * (((0.4624f * s - 0.0152f) * s + 0.5528f) * s + 1.0f);
            r[t] = d;
            total += d;
            leading[t] = d * (float) t / total;
        }
    }

    const float* c = leading;
    leading[0] = 1.0f;

    // First deep minimum: a local minimum refined by a parabola. Once one lies below 0.1,
    // deeper minima are only looked for within a fifth of its lag beyond it (octave errors).
    float best = 1.0f;
    int lag = 1;
    int limit = h - 1;
    for (int t = 1; t < limit;)
    {
        if (c[t] < c[t - 1] && c[t] <= c[t + 1])
        {
            const float slope = (c[t + 1] - c[t - 1]) * 0.25f;
            const float v = c[t] + slope * slope / (c[t] - (c[t - 1] + c[t + 1]) * 0.5f);
            if (v < best)
            {
                if (v < 0.1f && t + 1 + t / 5 < limit)
                    limit = t + 1 + t / 5;
                best = v;
                lag = t;
            }
            t += 2;
        }
        else
        {
            t += 1;
        }
    }

    // Fractional lag from the corrected difference around the chosen lag (at lag 1, r[0]
    // is still the plain frame energy). A flat or undefined curvature gives no offset.
    const float f = (r[lag + 1] - r[lag - 1]) * 0.25f;
    const float curvature = (r[lag - 1] + r[lag + 1]) * 0.5f - r[lag];
    const float offset = std::abs (curvature) > std::abs (f) ? -f / curvature : 0.0f;

    result.clarity = std::clamp (1.0f - best, 0.0f, 1.0f);
    result.frequency = 1.0f / ((float) lag + offset);
    return result;
}
} // namespace tesk
