#pragma once

#include <atomic>

namespace tesk::pr
{
/** Process-wide reference pitch of A4 in Hz (440 at load), shared by every instance.

    Written on the message thread when "globalparams" "tuning" changes, read by note
    name text conversion on any thread: atomic so readers take whatever is current.
*/
extern std::atomic<double> tuningFrequency;

/** Base-2 logarithm of tuningFrequency (log2 (440) at load). */
extern std::atomic<double> log2TuningFrequency;

/** Stores a reference pitch and its logarithm together. */
void setTuningFrequency (double hz) noexcept;
} // namespace tesk::pr
