#pragma once

#include <cstddef>
#include <cstdint>

namespace tesk
{
/** Coefficients (and the filter states that run with them) of the two first-order
    all-pass chains of a wideband 90-degree phase splitter.

    The design starts from the elliptic half-band low-pass of odd order 2n + 1 written
    as the sum of two all-pass branches in z^-2, whose n coefficients follow from the
    Jacobi nome by theta-function series. Shifted to a quarter of the rate, every
    second-order section splits into two first-order sections (+sqrt c and -sqrt c),
    and the two branches then differ by 90 degrees between `transition` and
    0.5 - `transition`. A first-order frequency transformation (z^-1 -> (z^-1 + D) /
    (1 + D z^-1)) finally moves that band to the wanted centre.

    One record per size n (12, 14 or 16 first-order stages per branch). Stage i of the
    in-phase and the quadrature branch lie side by side so that both run as one pair
    of doubles; the quadrature branch has one extra stage at its end.

    A plain record without virtual operations; it lives inside a HilbertTransformer,
    which zeroes it before the first design. Designs happen during preparation, never
    while the owner filters; a design writes coefficients only.
*/
template <int numCoefficients>
struct AllpassPairDesigner
{
    static_assert (numCoefficients == 12 || numCoefficients == 14 || numCoefficients == 16,
                   "designs exist for 12, 14 and 16 coefficients");

    static constexpr int size = numCoefficients;      ///< first-order stages per branch
    static constexpr int order = 2 * numCoefficients + 1; ///< order of the underlying half-band filter

    /** One stage of the in-phase branch alone, for single-branch filtering. */
    struct SingleBranchStage
    {
        double coefficient;
        double state;
    };

    /** Stage i of both branches: lane 0 in-phase, lane 1 quadrature. */
    struct alignas (16) Stage
    {
        double coefficient[2];
        double state[2];
    };

    double centre;     ///< centre argument of the last design (0 before the first)
    double transition; ///< transition argument of the last design (0 before the first)
    SingleBranchStage singleBranch[(std::size_t) size];
    Stage stages[(std::size_t) size];
    double finalCoefficient; ///< extra first-order stage at the end of the quadrature branch
    double finalState;

    /** Designs for a band whose geometric centre in the tangent domain is `centreValue`
        (sqrt (tan (pi low) tan (pi high)) for band edges in cycles per sample) and whose
        lower edge, after the band has been moved to a quarter of the rate, lies at
        `transitionValue` cycles per sample. Does nothing when both equal the arguments
        of the last design. */
    void design12 (double centreValue, double transitionValue) noexcept requires (numCoefficients == 12) { design (centreValue, transitionValue); }
    void design14 (double centreValue, double transitionValue) noexcept requires (numCoefficients == 14) { design (centreValue, transitionValue); }
    void design16 (double centreValue, double transitionValue) noexcept requires (numCoefficients == 16) { design (centreValue, transitionValue); }

    /** Coefficient c(index) of the elliptic half-band filter of the given odd order,
        from its selectivity k and nome q. */
    static double computeCoefficient (std::int32_t index, std::int32_t order, double k, double q) noexcept;

    /** Sets every filter state of this record to 0. */
    void clearStates() noexcept;

private:
    void design (double centreValue, double transitionValue) noexcept;
};

extern template struct AllpassPairDesigner<12>;
extern template struct AllpassPairDesigner<14>;
extern template struct AllpassPairDesigner<16>;
} // namespace tesk
