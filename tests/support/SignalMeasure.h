#pragma once

#include <complex>
#include <cstddef>
#include <vector>

/** Signal helpers shared by the DSP, engine and host-level tests.

    Everything here measures what a signal is (levels, frequencies, phase, lag),
    so that tests compare against physics rather than against the code's output.
*/
namespace testutil
{
constexpr double pi = 3.14159265358979323846;

/** amplitude * sin (2 pi f n / fs + phase), n = startSample .. startSample + numSamples - 1. */
std::vector<float> sine (double frequency, double sampleRate, int numSamples,
                         double amplitude = 1.0, double phase = 0.0, long startSample = 0);

/** Same as sine(), in double precision. */
std::vector<double> sineDouble (double frequency, double sampleRate, int numSamples,
                                double amplitude = 1.0, double phase = 0.0, long startSample = 0);

/** White noise in [-amplitude, amplitude) from a fixed seed. */
std::vector<float> noise (int numSamples, unsigned seed, double amplitude = 1.0);

/** Correlation of x[start .. start+count) with exp(-i 2 pi f n / fs), scaled so that a
    sine of amplitude A gives magnitude A. The phase is that of a cosine: a signal
    A cos (2 pi f n / fs + p) gives the argument p (n counted from start). */
std::complex<double> toneAt (const float* x, int count, double frequency, double sampleRate);
std::complex<double> toneAt (const std::vector<float>& x, int start, int count, double frequency, double sampleRate);
std::complex<double> toneAt (const std::vector<double>& x, int start, int count, double frequency, double sampleRate);

/** Amplitude of the component at frequency, windowed (Blackman-Harris) so that
    neighbouring components 4 or more bins away leak less than -90 dB. */
double amplitudeAt (const std::vector<float>& x, int start, int count, double frequency, double sampleRate);

/** Sine phase (radians) of the component at frequency, with the same window as
    amplitudeAt(); A sin (2 pi f n / fs + p) gives p. */
double sinePhaseAt (const std::vector<float>& x, int start, int count, double frequency, double sampleRate);

double rms (const float* x, int count);
double rms (const std::vector<float>& x, int start = 0, int count = -1);
double peak (const std::vector<float>& x, int start = 0, int count = -1);

double gainToDb (double gain);
double dbToGain (double db);

/** Wraps a phase difference into (-pi, pi]. */
double wrapPhase (double radians);

/** Lag (in samples, 0 .. maxLag) at which y best matches x delayed: argmax over lag of
    sum x[n] y[n + lag]. */
int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag);
} // namespace testutil
