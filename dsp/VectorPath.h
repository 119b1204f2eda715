#pragma once

namespace tesk
{
/** The ways the engine's hot loops can run several independent signal chains (the
    band-channels' all-pass chains, the harmonics' downsamplers) together.

    - `separate`: every object filters its own block alone, one chain after the other.
    - `sse2`: the chains run side by side, two doubles (four floats) per instruction;
      every x86-64 processor has it.
    - `avx2`: four doubles (eight floats) per instruction.
    - `avx512`: eight doubles per instruction.

    Each lane computes exactly what the separate path computes for its chain (the same
    operations in the same order, no fused multiply-adds), so all paths give
    bit-identical results; they differ only in speed. The widest path the processor and
    the operating system support is chosen at run time (CPUID), so the plug-in loads and
    runs on any x86-64 processor.
*/
enum class VectorPath
{
    separate = 0,
    sse2 = 1,
    avx2 = 2,
    avx512 = 3
};

/** The widest path this processor supports (detected once, without locking). */
VectorPath supportedVectorPath() noexcept;

/** The path the engine uses: the supported one, or a narrower one chosen with
    setVectorPath(). Any thread; lock-free. */
VectorPath vectorPath() noexcept;

/** Chooses the path for the whole process, for tests and benchmarks that compare the
    paths; a path wider than the supported one is reduced to it. Not for use while
    audio is being processed. */
void setVectorPath (VectorPath path) noexcept;

/** Returns to the supported path. */
void resetVectorPath() noexcept;

/** The path's name as tests and benchmarks print and take it: "separate", "sse2",
    "avx2" or "avx512". */
const char* vectorPathName (VectorPath path) noexcept;
} // namespace tesk
