#pragma once

#include "framework/processor/ParameterRange.h"

/** Ready-made value ranges that products bind host parameters and controls to.

    Built once at load time in the order below (each with 3 significant digits and
    no value-to-text or text-to-value function) and shared by every instance of the
    process; afterwards they are only read, from any thread.
*/
namespace tesk::pr
{
extern ParameterRangeOnOff onOff;                    ///< switch, 0 or 1
extern ParameterRange zeroToOne;                     ///< 0..1
extern ParameterRange minusOneToOne;                 ///< -1..1, mirrored grid
extern ParameterRange percent100;                    ///< 0..100 %, shown with two digits
extern ParameterRange percentBipolar100;             ///< -100..100 %
extern ParameterRange percent200;                    ///< 0..200 %, "off" at 0
extern ParameterRange percentBipolar200;             ///< -200..200 %, "off" at 0
extern ParameterRange gainBipolar40dB;               ///< -40..40 dB
extern ParameterRange level40dB;                     ///< -40..40 dB, "-∞" at -40
extern ParameterRangePower octaves8;                 ///< 0.01..8 oct, square law, default 1
extern ParameterRange gainMinus6To48dB;              ///< -6.02..48.16 dB (-2..16 times 3.01 dB)
extern ParameterRangeInt int1To16;                   ///< 1..16, default 2
extern ParameterRangeEvenInt evenInt1To16;           ///< even 2..16, default 2
extern ParameterRangeInt int1To17;                   ///< 1..17, default 2, "++" at 17
extern ParameterRangeEvenInt evenInt2To18;           ///< even 2..18, default 2, "++" at 17 and 18
extern ParameterRangePower cubic0p1To150;            ///< 0.1..150, cube law, default 2
extern ParameterRange gainBipolar24dB;               ///< ±24.08 dB (±8 times 3.01 dB)
extern ParameterRangePower octaves4;                 ///< 0.01..4 oct, square law, default 1
extern ParameterRangeInt int1To16Default8;           ///< 1..16, default 8
extern ParameterRange oneTo100;                      ///< 1..100
extern ParameterRange levelMinus120To30dB;           ///< -120..30 dB
extern ParameterRangeInt int0To16All;                ///< 0..16, "all" at 0
extern ParameterRange cents50;                       ///< -50..50 cnt
extern ParameterRangePowerSym factorBipolar4;        ///< -4..4 x, square law around 1
extern ParameterRange zeroToTen;                     ///< 0..10, default 5
extern ParameterRangeMidiNote midiNote;              ///< MIDI notes 0..127 shown as names
} // namespace tesk::pr
