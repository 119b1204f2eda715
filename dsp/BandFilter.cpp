#include "dsp/BandFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace tesk
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double pi = 3.141592653589793238463;
constexpr double infinity = std::numeric_limits<double>::infinity();

// Butterworth prototype pole direction: -1/sqrt(2) + j/sqrt(2).
constexpr double butterworthRe = -0.707106781186548;
constexpr double butterworthIm = 0.707106781186547;

// Band edges stay below Nyquist so the band-pass stays defined.
constexpr double maxLowEdge = 0.497;
constexpr double maxHighEdge = 0.498;

// Step by which the zero guard lowers the frequency, and how far it may go.
constexpr double guardStep = 0.0001;
constexpr int maxGuardSteps = 10000;

/** Product that stays infinite when a factor overflowed, even against a zero. */
double product (double a, double b) noexcept
{
    if (std::isinf (a) || std::isinf (b))
        return infinity;
    return a * b;
}

/** Squared magnitude of a digital root pair at c = 2 cos (2 pi x). */
double digitalTerm (const RootPair& roots, double c) noexcept
{
    if (! roots.complex)
    {
        const double r1 = roots.first, r2 = roots.second;
        return product (r1 * r1 - c * r1 + 1.0, r2 * r2 - c * r2 + 1.0);
    }

    // |p^2 - c p + 1|^2 with p = re + j im.
    const double re = roots.first, im = roots.second;
    const double qRe = re * re - im * im - c * re + 1.0;
    const double qIm = 2.0 * re * im - c * im;
    return qRe * qRe + qIm * qIm;
}

/** Squared magnitude of an analog root pair at x; an infinite root contributes 1. */
double analogTerm (const RootPair& roots, double x) noexcept
{
    const double x2 = x * x;

    if (! roots.complex)
    {
        const auto factor = [x2] (double r) { return std::isinf (r) ? 1.0 : r * r + x2; };
        return product (factor (roots.first), factor (roots.second));
    }

    const double re = roots.first, im = roots.second;
    const double a = re * re - im * im + x2;
    const double b = 2.0 * re * im;
    return a * a + b * b;
}

bool isIdentity (const PoleZeroSection& s) noexcept
{
    return s.gain == 1.0 && s.poles.first == 0.0 && s.poles.second == 0.0
        && s.zeros.first == 0.0 && s.zeros.second == 0.0;
}

/** Matched-Z mapping of one root pair. */
RootPair mapMatchedZ (const RootPair& roots) noexcept
{
    RootPair z;

    if (! roots.complex)
    {
        const auto map = [] (double r) { return std::isinf (r) ? 0.0 : std::exp (twoPi * r); };
        z.first = map (roots.first);
        z.second = map (roots.second);
        z.complex = false;
        return z;
    }

    const double re = roots.first, im = roots.second;
    z.complex = true;

    if (std::fabs (im) <= 0.5)
    {
        const double radius = std::exp (twoPi * re);
        z.first = radius * std::cos (twoPi * im);
        z.second = std::fabs (radius * std::sin (twoPi * im));
    }
    else
    {
        // Above Nyquist: folded onto the negative real axis.
        const double radius = std::exp (-twoPi * std::sqrt (re * re + im * im - 0.25));
        z.first = radius * std::cos (pi);
        z.second = std::fabs (radius * std::sin (pi));
    }

    return z;
}

/** Roots of z^2 + u z + v as a root pair. */
RootPair rootsOf (double u, double v) noexcept
{
    const double discriminant = u * u - 4.0 * v;

    if (discriminant >= 0.0)
    {
        const double root = std::sqrt (discriminant);
        return { -(u + root) * 0.5, (root - u) * 0.5, false };
    }

    return { -u * 0.5, std::sqrt (-discriminant) * 0.5, true };
}

/** (a1, a2) of the factor 1 + a1 z^-1 + a2 z^-2 with the given roots. */
void polynomialOf (const RootPair& roots, double& c1, double& c2) noexcept
{
    if (roots.complex)
    {
        c1 = -2.0 * roots.first;
        c2 = roots.first * roots.first + roots.second * roots.second;
    }
    else
    {
        c1 = -(roots.first + roots.second);
        c2 = roots.first * roots.second;
    }
}

/** The second-order correction whose squared magnitude is 1 at DC and R0..R3 at
    x = 0.5, 0.42, 1/3 and 0.25, in the basis phi1 = sin^2 (pi x), phi0 = 1 - phi1,
    phi2 = 4 phi0 phi1:  (phi0 + A1 phi1 + A2 phi2) / (phi0 + B1 phi1 + B2 phi2). */
PoleZeroSection correctionSection (double r0, double r1, double r2, double r3) noexcept
{
    // Conditions at 1/3 (phi1 0.75, phi2/2 0.375, phi0 0.25) and at 0.42.
    const double m11 = 0.75 * (r0 - r2) + 0.375 * (r3 - r0);
    const double m12 = 0.75 * (r3 - r2);
    const double v1 = 0.25 * (r2 - 1.0) - 0.375 * (r3 - 1.0);

    const double m21 = 0.9381533400219317 * (r0 - r1) + 0.11604330125525104 * (r3 - r0);
    const double m22 = 0.2320866025105021 * (r3 - r1);
    const double v2 = 0.06184665997806832 * (r1 - 1.0) - 0.11604330125525104 * (r3 - 1.0);

    const double determinant = m11 * m22 - m12 * m21;
    double bb1 = 0.0, bb2 = 0.0;

    if (determinant != 0.0)
    {
        bb1 = (v1 * m22 - m12 * v2) / determinant;
        bb2 = (m11 * v2 - v1 * m21) / determinant;
    }

    const double aa1 = r0 * bb1;
    const double aa2 = r3 * bb2 + ((r3 - r0) * bb1 + r3 - 1.0) * 0.5;

    // Factorise numerator and denominator into minimum-phase quadratics; complex
    // arithmetic with principal roots, keeping the real parts.
    using C = std::complex<double>;
    const C rootB1 = std::sqrt (C (bb1, 0.0));
    const C wD = (1.0 + rootB1) * 0.5;
    const C sD = wD + std::sqrt (wD * wD + bb2);
    const C rootA1 = std::sqrt (C (aa1, 0.0));
    const C wN = (1.0 + rootA1) * 0.5;
    const C sN = wN + std::sqrt (wN * wN + aa2);

    const double delta1 = ((1.0 - rootB1) / sD).real();
    const double delta2 = (-bb2 / (sD * sD)).real();
    const double e = (sN / sD).real();
    const double eta1 = ((1.0 - rootA1) / sD).real();
    const double eta2 = (-aa2 / (sD * sN)).real();

    PoleZeroSection c;
    c.poles = rootsOf (delta1, delta2);
    c.zeros = rootsOf (eta1 / e, eta2 / e);
    c.gain = e;
    return c;
}

bool isFiniteAndStable (const BiquadCascade::Coefficients& c) noexcept
{
    if (! (std::isfinite (c.a1) && std::isfinite (c.a2) && std::isfinite (c.b0)
           && std::isfinite (c.b1) && std::isfinite (c.b2)))
        return false;

    // Both poles inside the unit circle (stability triangle). The pole radius keeps a
    // small margin so that poles which only rounding keeps off the circle (a band of
    // zero width) do not pass; designs in range keep a2 below 1 - 1e-6. The a1 side
    // needs none: 1 + a2 - |a1| is the squared distance of a pole pair from z = +-1,
    // which is tiny but exact for the lowest bands at the highest rates.
    constexpr double radiusMargin = 1.0e-10;
    return std::fabs (c.a2) < 1.0 - radiusMargin && std::fabs (c.a1) < 1.0 + c.a2;
}

bool isUsable (const BandFilter::SectionList& list) noexcept
{
    for (int k = 0; k < list.size; ++k)
        if (! isFiniteAndStable (list.sections[k].toCoefficients()))
            return false;
    return true;
}

/** Sets every section's gain so that each has magnitude perSectionGain at x. */
void normaliseAt (BandFilter::SectionList& list, double perSectionGain, double x) noexcept
{
    for (int k = 0; k < list.size; ++k)
    {
        auto& s = list.sections[k];
        s.gain = 1.0;
        s.gain = perSectionGain / std::sqrt (s.gainAt (x));
    }
}
} // namespace

//==============================================================================
double PoleZeroSection::gainAt (double x) const noexcept
{
    const double c = 2.0 * std::cos (twoPi * x);
    return gain * gain * digitalTerm (zeros, c) / digitalTerm (poles, c);
}

double PoleZeroSection::analogGainAt (double x) const noexcept
{
    return gain * gain * analogTerm (zeros, x) / analogTerm (poles, x);
}

double PoleZeroSection::powerRatioAt (const PoleZeroSection& analog, const PoleZeroSection& digital, double x) noexcept
{
    for (int i = 0; i < maxGuardSteps; ++i)
    {
        const double c = 2.0 * std::cos (twoPi * x);
        if (digitalTerm (digital.zeros, c) * analogTerm (analog.poles, x) != 0.0)
            break;
        x -= guardStep;
    }

    const double c = 2.0 * std::cos (twoPi * x);
    return (analog.gain * analog.gain * analogTerm (analog.zeros, x) * digitalTerm (digital.poles, c))
         / (digital.gain * digital.gain * digitalTerm (digital.zeros, c) * analogTerm (analog.poles, x));
}

double PoleZeroSection::shapeRatioAt (const PoleZeroSection& digital, const PoleZeroSection& analog, double x) noexcept
{
    const double c = 2.0 * std::cos (twoPi * x);
    return (analogTerm (analog.zeros, x) * digitalTerm (digital.poles, c))
         / (digitalTerm (digital.zeros, c) * analogTerm (analog.poles, x));
}

void PoleZeroSection::toDigital (const PoleZeroSection& analog, PoleZeroSection& digital,
                                 PoleZeroSection& correction) noexcept
{
    digital = PoleZeroSection {};

    if (! isIdentity (analog))
    {
        digital.poles = mapMatchedZ (analog.poles);
        digital.zeros = mapMatchedZ (analog.zeros);

        const bool zeroAtDc = ! analog.zeros.complex && (analog.zeros.first == 0.0 || analog.zeros.second == 0.0);
        const double x0 = zeroAtDc ? 0.0001 : 0.0;
        digital.gain = analog.gain * std::sqrt (shapeRatioAt (digital, analog, x0));
    }

    const double r0 = powerRatioAt (analog, digital, 0.5);
    // Within +-0.01 dB at Nyquist (or both gains 0, which gives NaN): no correction.
    if (std::isnan (r0) || (r0 >= std::pow (10.0, -0.001) && r0 <= std::pow (10.0, 0.001)))
    {
        correction = PoleZeroSection {};
        return;
    }

    correction = correctionSection (r0,
                                    powerRatioAt (analog, digital, 0.42),
                                    powerRatioAt (analog, digital, 1.0 / 3.0),
                                    powerRatioAt (analog, digital, 0.25));
}

void PoleZeroSection::bilinear (const PoleZeroSection& analog, PoleZeroSection& digital) noexcept
{
    const auto map = [] (double r) { return std::isinf (r) ? -1.0 : (1.0 + r) / (1.0 - r); };

    digital = PoleZeroSection {};
    digital.poles = { map (analog.poles.first), 0.0, false };
    digital.zeros = { map (analog.zeros.first), 0.0, false };
    digital.gain = 1.0;
}

BiquadCascade::Coefficients PoleZeroSection::toCoefficients() const noexcept
{
    BiquadCascade::Coefficients c;
    double c1 = 0.0, c2 = 0.0;
    polynomialOf (poles, c.a1, c.a2);
    polynomialOf (zeros, c1, c2);
    c.b0 = gain;
    c.b1 = gain * c1;
    c.b2 = gain * c2;
    return c;
}

//==============================================================================
void BandFilter::addSection (BiquadCascade& cascade, const SectionList& list, int start) noexcept
{
    const int n = list.size;

    for (int k = 0; k < n; ++k)
        cascade.setTarget (start + n - 1 - k, list.sections[k].toCoefficients());

    cascade.startRamp (start + n);
}

void BandFilter::design() noexcept
{
    if (phaseMatched)
        captureRequested = true;

    if (type < LowPass || type > FlatGain)
        return;

    // Non-finite settings never reach the coefficients; the cascade keeps its design.
    // A gain of minus infinity dB is silence, as every gain at or below -200 dB.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0f && std::isfinite (frequency)
           && std::isfinite (bandwidth) && ! std::isnan (gainDb) && gainDb < std::numeric_limits<float>::infinity()))
        return;

    const double dB = phaseMatched ? 0.5 * (double) gainDb : (double) gainDb;
    const double bandGain = dB > -200.0 ? std::pow (10.0, 0.05 * dB) : 0.0;
    const double f = (double) (frequency / sampleRate);

    // The centre used by the band-pass and the high-pass stays below Nyquist (the
    // frequency range reaches past it for rates below 40 kHz).
    const double centre = std::min (f, maxDesignFrequency);

    SectionList list;

    switch (type)
    {
        case FlatGain:
        {
            PoleZeroSection flat;
            flat.gain = bandGain;
            list.add (flat);

            if (isUsable (list))
                addSection (cascade, list, 0);
            return;
        }

        case LowPass:
        {
            PoleZeroSection analog;
            analog.poles = { butterworthRe * f, butterworthIm * f, true };
            analog.zeros = { infinity, infinity, false };
            analog.gain = 1.0;
            analog.gain = bandGain / std::sqrt (analog.analogGainAt (0.0));

            PoleZeroSection digital, correction;
            PoleZeroSection::toDigital (analog, digital, correction);
            list.add (digital);
            list.add (correction);

            if (! isUsable (list))
                return;

            addSection (cascade, list, 0);
            if (! phaseMatched)
                addSection (cascade, list, 2);
            return;
        }

        case HighPass:
        {
            const double t = std::tan (pi * centre);

            PoleZeroSection analog;
            analog.poles = { -t, infinity, false };
            analog.zeros = { 0.0, infinity, false };
            analog.gain = 1.0;

            PoleZeroSection digital;
            PoleZeroSection::bilinear (analog, digital);

            const int n = phaseMatched ? 1 : 2;
            for (int k = 0; k < n; ++k)
                list.add (digital);

            normaliseAt (list, std::pow (bandGain, 1.0 / n), 0.5);

            if (isUsable (list))
                addSection (cascade, list, 0);
            return;
        }

        case BandPass:
        {
            const double t = std::exp2 (-0.5 * (double) bandwidth);
            const double low = std::min (centre * t, maxLowEdge);
            const double high = std::min (centre / t, maxHighEdge);

            const double w0 = std::sqrt (low * high);
            const double m = std::exp2 (-0.5 * std::log2 (high / low));
            const double halfBandwidth = (w0 / m - w0 * m) * 0.5;

            // Low-pass prototype pole moved to the band: p +- sqrt (p^2 - w0^2).
            const std::complex<double> p (halfBandwidth * butterworthRe, halfBandwidth * butterworthIm);
            const std::complex<double> root = std::sqrt (p * p - w0 * w0);
            const std::complex<double> upper = p + root;
            const std::complex<double> lower = p - root;

            PoleZeroSection analogA, analogB;
            analogA.poles = { upper.real(), std::fabs (upper.imag()), true };
            analogB.poles = { lower.real(), std::fabs (lower.imag()), true };
            analogA.zeros = analogB.zeros = { 0.0, infinity, false };
            analogA.gain = 1.0 / std::sqrt (analogA.analogGainAt (w0));
            analogB.gain = 1.0 / std::sqrt (analogB.analogGainAt (w0));

            PoleZeroSection aDigital, aCorrection, bDigital, bCorrection;
            PoleZeroSection::toDigital (analogA, aDigital, aCorrection);
            PoleZeroSection::toDigital (analogB, bDigital, bCorrection);

            const int copies = phaseMatched ? 1 : 2;
            for (int k = 0; k < copies; ++k)
            {
                list.add (aDigital);
                list.add (aCorrection);
                list.add (bDigital);
                list.add (bCorrection);
            }

            normaliseAt (list, std::pow (bandGain, 1.0 / list.size), centre);

            if (isUsable (list))
                addSection (cascade, list, 0);
            return;
        }

        default:
            return;
    }
}

//==============================================================================
int BandFilter::captureImpulseResponse (const float* impulse, const float* fadeWindow, int fadeLength, bool identity,
                                        float* work, float* output, int length, bool restart, int chunk) noexcept
{
    if ((captureRequested && captureState == 0) || restart)
    {
        captureRequested = false;
        captureState = 1;
        capturePosition = 0;

        const int count = identity ? 0 : std::clamp (cascade.numSections, 0, BiquadCascade::maxSections);
        for (int s = 0; s < count; ++s)
            captureCascade.sections[s].target = cascade.sections[s].target;
        captureCascade.numSections = count;
        captureCascade.resetState (1);
    }

    if (captureState != 1)
        return captureState;

    const int n = std::max (0, std::min (2 * chunk, length - capturePosition));

    if (n > 0)
    {
        std::copy (impulse + capturePosition, impulse + capturePosition + n, work);
        float* channel[1] = { work };
        captureCascade.process (channel, n, 1);

        // The last fadeLength samples of the response are shaped by the window.
        const int fadeStart = length - fadeLength;
        const int from = std::max (capturePosition, fadeStart);
        const int to = std::min (capturePosition + n, length);
        for (int t = from; t < to; ++t)
            work[t - capturePosition] *= fadeWindow[t - fadeStart];

        for (int t = capturePosition; t < capturePosition + n; ++t)
            output[length - 1 - t] = work[t - capturePosition];
    }

    capturePosition += n;

    if (capturePosition >= length)
    {
        captureState = 2;
        capturePosition = 0;
        return 2;
    }

    return 1;
}
} // namespace tesk
