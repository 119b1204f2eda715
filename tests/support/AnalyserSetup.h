#pragma once

// A spectrum analyser set up as the processor sets up its analysers, for the analyser
// and scheduler tests.

#include "dsp/SpectrumAnalyzer.h"

namespace testutil
{
/** The processor's analysis frame size at a sample rate: 8192 points up to 50 kHz,
    doubled with each doubling of the rate above that. */
inline int analyserFrameSizeFor (double rate)
{
    int n = 8192;
    for (double r = rate; r > 50000.0; r *= 0.5)
        n *= 2;
    return n;
}

/** The processor's settings: the frame size for the rate, 30 updates per second, 60 dB
    per second of decay, smoothing over a sixth of an octave unless told otherwise; then
    a reset. */
inline void configureLikeProcessor (tesk::SpectrumAnalyzer& analyser, double rate, float smoothing = 0.166666f)
{
    analyser.setFFTSize (analyserFrameSizeFor (rate));
    analyser.setRates (rate, 30.0);
    analyser.decayDbPerSecond = 60.0f;
    analyser.smoothingWidth = smoothing;
    analyser.reset();
}
} // namespace testutil
