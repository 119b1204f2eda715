#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tesk
{
/** A growable float buffer whose data start on an `alignment`-byte boundary.

    The block comes from the C allocator; the pointer the allocator returned is kept
    in the 8 bytes just before `data`. Growing replaces the block (contents are
    neither kept nor cleared); shrinking keeps it, so a steady size never allocates.
    A failed allocation leaves the buffer empty (null data, size and capacity 0).
*/
struct AlignedBuffer
{
    float* data = nullptr;
    int size = 0;
    int capacity = 0;
    int alignment = 128;

    AlignedBuffer() = default;
    explicit AlignedBuffer (int alignmentBytes) noexcept : alignment (alignmentBytes) {}
    ~AlignedBuffer() { release(); }

    AlignedBuffer (AlignedBuffer&& other) noexcept { *this = std::move (other); }
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            data = other.data;
            size = other.size;
            capacity = other.capacity;
            alignment = other.alignment;
            other.data = nullptr;
            other.size = other.capacity = 0;
        }
        return *this;
    }
    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    /** Sets the size to n floats, allocating only when n exceeds the capacity. */
    void resize (int n)
    {
        if (n == size)
            return;

        if (capacity < n)
        {
            release();
            const auto bytes = (std::size_t) alignment + (std::size_t) (n > 1 ? n : 1) * sizeof (float) + 7;
            auto* raw = static_cast<unsigned char*> (std::malloc (bytes));
            if (raw == nullptr)
                return;

            const auto address = (reinterpret_cast<std::uintptr_t> (raw) + (std::uintptr_t) alignment + 7)
                                 & ~((std::uintptr_t) alignment - 1);
            data = reinterpret_cast<float*> (address);
            std::memcpy (reinterpret_cast<unsigned char*> (data) - sizeof (void*), &raw, sizeof (void*));
            capacity = n;
        }

        size = n < 0 ? 0 : n;
    }

    /** Frees the block. */
    void release() noexcept
    {
        if (data != nullptr)
        {
            void* raw = nullptr;
            std::memcpy (&raw, reinterpret_cast<unsigned char*> (data) - sizeof (void*), sizeof (void*));
            std::free (raw);
        }
        data = nullptr;
        size = capacity = 0;
    }

    /** Sets the floats in use to zero. */
    void clear() noexcept
    {
        if (data != nullptr && size > 0)
            std::memset (data, 0, (std::size_t) size * sizeof (float));
    }

    float* begin() noexcept { return data; }
    float* end() noexcept { return data + size; }
    float& operator[] (int i) noexcept { return data[i]; }
    const float& operator[] (int i) const noexcept { return data[i]; }
};

/** Two aligned buffers of one size: split-complex halves or two related signals. */
struct AlignedBufferPair
{
    AlignedBuffer first;
    AlignedBuffer second;

    void setSize (int n)
    {
        first.resize (n);
        second.resize (n);
    }

    void release() noexcept
    {
        second.release();
        first.release();
    }
};

/** A list of aligned channel buffers of one common length. */
struct MultiChannelBuffer
{
    int numSamples = 0;
    std::vector<AlignedBuffer> channels;

    /** Grows or shrinks the channel list (surplus channels are freed), then sizes every
        channel to numSamples with the growth rule of AlignedBuffer. */
    void setSize (int newNumSamples, int numChannels)
    {
        if (numChannels < 0)
            numChannels = 0;
        while ((int) channels.size() > numChannels)
            channels.pop_back();
        while ((int) channels.size() < numChannels)
            channels.emplace_back (128);

        numSamples = newNumSamples;
        for (auto& c : channels)
            c.resize (numSamples);
    }

    int getNumChannels() const noexcept { return (int) channels.size(); }
    float* getChannel (int ch) noexcept { return channels[(std::size_t) ch].data; }
    const float* getChannel (int ch) const noexcept { return channels[(std::size_t) ch].data; }
};
} // namespace tesk
