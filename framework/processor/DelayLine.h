#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

namespace tesk
{
/** A whole-sample delay over a power-of-two ring.

    After setLength() or restart() the line outputs `length` zeros while it fills,
    then the input delayed by `length` samples. A length of 0 passes samples through.
    Storage only changes in setLength(); process() never allocates.
*/
template <typename T>
class DelayLine
{
public:
    /** Longest delay a line takes (longer requests are cut to it). */
    static constexpr int maxLength = 1 << 30;
    static constexpr int shortLength = 64; // delays up to this length move whole blocks at once

    int length = 0;
    int mask = 0;
    int fillCount = 0;
    int writePosition = 0;
    std::vector<T> storage;

    /** Sets a new delay and restarts the line; does nothing when the length is unchanged.
        Allocates when the ring has to grow (see reserve()). */
    void setLength (int newLength)
    {
        if (newLength == length)
            return;

        length = newLength < 0 ? 0 : (newLength > maxLength ? maxLength : newLength);
        if (length > 0)
        {
            int p = 1;
            while (p < length)
                p <<= 1;
            mask = p - 1;
            storage.resize ((size_t) p);
        }
        else
        {
            mask = 0;
            storage.clear();
        }
        restart();
    }

    /** Makes room for a delay of up to lengthToReserve without changing the current one, so
        that a later setLength() up to that length does not allocate. */
    void reserve (int lengthToReserve)
    {
        int p = 1;
        while (p < lengthToReserve && p < maxLength)
            p <<= 1;
        storage.reserve ((size_t) p);
    }

    /** Starts filling again: the next `length` outputs are zeros. */
    void restart() noexcept
    {
        fillCount = length;
        writePosition = 0;
    }

    /** Delays the samples in place. */
    void process (T* samples, int numSamples) noexcept
    {
        if (length == 0)
            return;

        T* ring = storage.data();
        int i = 0;
        for (; i < numSamples && fillCount > 0; ++i)
        {
            ring[writePosition] = samples[i];
            writePosition = (writePosition + 1) & mask;
            samples[i] = T (0);
            --fillCount;
        }

        // A short delay, once filled: the samples move up by `length`, the `length` before
        // them come from the ring, and the ring keeps the newest of the samples (at most one
        // per slot, the last one the single steps would leave there).
        if (i < numSamples && length <= shortLength)
        {
            const int m = numSamples - i;
            const int before = std::min (length, m);
            T* s = samples + i;
            T history[shortLength];
            for (int j = 0; j < before; ++j)
                history[j] = ring[(writePosition - length + j) & mask];
            for (int j = std::max (0, m - (mask + 1)); j < m; ++j)
                ring[(writePosition + j) & mask] = s[j];
            if (m > length)
                std::memmove (s + length, s, (size_t) (m - length) * sizeof (T));
            std::memcpy (s, history, (size_t) before * sizeof (T));
            writePosition = (writePosition + m) & mask;
            return;
        }

        // Once filled, in runs where neither the read nor the write position wraps and the
        // run is no longer than the delay (so that no sample read was written earlier in the
        // same run): each sample takes the one `length` positions back and leaves itself
        // there. The read and write ranges may overlap (the read always ahead of the write,
        // or the same slot when the delay fills the ring), so only the samples are restrict.
        int w = writePosition;
        while (i < numSamples)
        {
            const int r = (w - length) & mask;
            const int run = std::min ({ numSamples - i, mask + 1 - w, mask + 1 - r, length });
            T* __restrict s = samples + i;
            T* out = ring + w;
            const T* in = ring + r;
            // Eight samples at a time, each group's ring slots read before its writes: the
            // single steps never read a slot after writing it (the reads lie behind the
            // run's writes, or ahead of or on them), so the result is the same.
            int j = 0;
            for (; j + 8 <= run; j += 8)
            {
                T fromRing[8], fromSamples[8];
                std::memcpy (fromRing, in + j, sizeof (fromRing));
                std::memcpy (fromSamples, s + j, sizeof (fromSamples));
                std::memcpy (s + j, fromRing, sizeof (fromRing));
                std::memcpy (out + j, fromSamples, sizeof (fromSamples));
            }
            for (; j < run; ++j)
            {
                const T x = s[j];
                s[j] = in[j];
                out[j] = x;
            }
            w = (w + run) & mask;
            i += run;
        }
        writePosition = w;
    }
};
} // namespace tesk
