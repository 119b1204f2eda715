#pragma once

#include "dsp/AllpassPairDesigner.h"

#include <cstdint>
#include <memory>

namespace tesk
{
/** Splits a real signal into two all-pass filtered copies, the in-phase and the
    quadrature signal, whose phases differ by 90 degrees over a chosen band (the
    quadrature lagging), and gives their magnitude as an envelope.

    Each branch is a chain of first-order all-pass sections (c + z^-1) / (1 + c z^-1),
    run in double precision as y = c x + s, s = x - c y. Three designs of 12, 14 and
    16 sections per branch are kept; setBand() picks one by the width of the band in
    octaves (wider bands need more sections). The two branches run together as a pair
    of doubles.

    A plain record, 64-byte aligned: create it with create() and free it with
    destroy() (or hold it in an Owner). setBand() and reset() belong to preparation,
    process() and processSingleBranch() to the audio thread; none allocates, and no two
    of them may run at the same time on one transformer.
*/
struct HilbertTransformer
{
    AllpassPairDesigner<12> designer12;
    AllpassPairDesigner<14> designer14;
    AllpassPairDesigner<16> designer16;
    float bandLow;          ///< lower band edge of the last setBand(), cycles per sample
    float bandHigh;         ///< upper band edge of the last setBand(), cycles per sample
    std::int32_t activeSize; ///< 0, 1 or 2: the designer of 12, 14 or 16 sections in use

    /** Allocates a cleared, 64-byte aligned transformer (the allocator's address kept in
        the 8 bytes before it), designs its three sizes for the band 0.1 to 0.4 of the
        rate and selects 12 sections. Returns nullptr when the allocation fails. */
    static HilbertTransformer* create();

    /** Frees a transformer made by create(); does nothing for nullptr. */
    static void destroy (HilbertTransformer* transformer) noexcept;

    struct Deleter
    {
        void operator() (HilbertTransformer* t) const noexcept { destroy (t); }
    };
    using Owner = std::unique_ptr<HilbertTransformer, Deleter>;

    /** Chooses the number of sections for the band lowNorm..highNorm (cycles per sample
        of the rate the transformer runs at) and designs it. Does nothing when the band
        equals the last one. The states of a newly selected size are those it had when
        last used, so callers reset() afterwards. */
    void setBand (float lowNorm, float highNorm) noexcept;

    /** Filters count samples: inPhase and quadrature get the two branches, envelope
        sqrt (inPhase^2 + quadrature^2). The outputs must not overlap the input. */
    void process (const float* input, std::int32_t count, float* envelope, float* inPhase, float* quadrature) noexcept;

    /** One transformer's share of processTogether(): the arguments of its process(). */
    struct Block
    {
        HilbertTransformer* transformer;
        const float* input;
        float* envelope;
        float* inPhase;
        float* quadrature;
    };

    /** Runs process() on several transformers' blocks of count samples each, their
        chains side by side in the vector path in use (see VectorPath): every transformer
        gets exactly the output and the states its own process() would give. Transformers
        of one size run together, up to eight at a time; a lone one still overlaps successive samples. No two
        blocks may name the same transformer. */
    static void processTogether (const Block* blocks, int numBlocks, std::int32_t count) noexcept;

    /** Runs the in-phase branch alone on its own states (those of process() are left
        untouched). output may be the same array as input. */
    void processSingleBranch (const float* input, std::int32_t count, float* output) noexcept;

    /** Clears every state of the size in use. */
    void reset() noexcept;
};
} // namespace tesk
