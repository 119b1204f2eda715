#pragma once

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
        for (int i = 0; i < numSamples; ++i)
        {
            const T x = samples[i];
            if (fillCount > 0)
            {
                ring[writePosition] = x;
                writePosition = (writePosition + 1) & mask;
                samples[i] = T (0);
                --fillCount;
            }
            else
            {
                const T y = ring[(writePosition - length) & mask];
                ring[writePosition] = x;
                writePosition = (writePosition + 1) & mask;
                samples[i] = y;
            }
        }
    }
};
} // namespace tesk
