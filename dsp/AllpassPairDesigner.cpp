#include "dsp/AllpassPairDesigner.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// A theta series ends after its first term of magnitude at most 1e-100. For a nome
// in [0, 1) that happens within a handful of terms; the cap only keeps the loop finite
// when a broken argument (not a number, or a nome of 1 or more) would never get there.
constexpr int maxSeriesTerms = 1000;

// q^e for a whole e >= 0, by repeated squaring (q^0 = 1).
double integerPower (double q, std::uint64_t e) noexcept
{
    double result = 1.0;
    double base = q;
    while (e != 0)
    {
        if ((e & 1u) != 0)
            result *= base;
        e >>= 1;
        if (e != 0)
            base *= base;
    }
    return result;
}

bool endsSeries (double term) noexcept
{
    return ! (std::abs (term) > 1.0e-100); // also ends on a term that is not a number
}
} // namespace

template <int numCoefficients>
double AllpassPairDesigner<numCoefficients>::computeCoefficient (std::int32_t index, std::int32_t filterOrder,
                                                                 double k, double q) noexcept
{
    const double c = (double) index + 1.0;

    double num = 0.0;
    for (int m = 0; m < maxSeriesTerms; ++m)
    {
        const auto mm = (std::uint64_t) m;
        const double sign = (m & 1) != 0 ? -1.0 : 1.0;
        const double term = sign * integerPower (q, mm * (mm + 1))
                          * std::sin ((double) (2 * m + 1) * c * pi / (double) filterOrder);
        num += term;
        if (endsSeries (term))
            break;
    }

    double den = 0.0;
    for (int m = 1; m < maxSeriesTerms; ++m)
    {
        const auto mm = (std::uint64_t) m;
        const double sign = (m & 1) != 0 ? -1.0 : 1.0;
        const double term = sign * integerPower (q, mm * mm)
                          * std::cos (2.0 * (double) m * c * pi / (double) filterOrder);
        den += term;
        if (endsSeries (term))
            break;
    }

    const double w = std::pow (q, 0.25) * num / (den + 0.5);
    const double w2 = w * w;
    const double x = std::sqrt ((1.0 - w2 / k) * (1.0 - w2 * k)) / (1.0 + w2);
    return (1.0 - x) / (1.0 + x);
}

template <int numCoefficients>
void AllpassPairDesigner<numCoefficients>::design (double centreValue, double transitionValue) noexcept
{
    if (centreValue == centre && transitionValue == transition)
        return;

    centre = centreValue;
    transition = transitionValue;

    const double tau = std::min (2.0 * transitionValue, 0.4999);

    // Selectivity of the half-band prototype and its nome, by the nome's series in e.
    const double tk = std::tan ((1.0 - 2.0 * tau) * pi / 4.0);
    const double k = tk * tk;
    const double r = std::pow (1.0 - k * k, 0.25);
    const double e = (1.0 - r) / (2.0 * (1.0 + r));
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    // Move the quarter-rate design to the wanted centre: a -> (D +- a) / (1 +- D a).
    const double d = (centreValue - 1.0) / (centreValue + 1.0);

    double inPhaseSet[(std::size_t) size];
    double quadratureSet[(std::size_t) size + 1];
    int numInPhase = 0;
    int numQuadrature = 0;

    for (int i = 0; i < size; ++i)
    {
        const double a = std::sqrt (computeCoefficient (i, order, k, q));
        const double minus = (d - a) / (1.0 - d * a);
        const double plus = (d + a) / (1.0 + d * a);

        if ((i & 1) == 0)
        {
            inPhaseSet[numInPhase++] = minus;
            inPhaseSet[numInPhase++] = plus;
        }
        else
        {
            quadratureSet[numQuadrature++] = minus;
            quadratureSet[numQuadrature++] = plus;
        }
    }

    // The delay of the second half-band branch becomes a first-order section too.
    quadratureSet[numQuadrature++] = d;

    const auto byDecreasingMagnitude = [] (double x, double y) { return std::abs (x) > std::abs (y); };
    std::sort (inPhaseSet, inPhaseSet + size, byDecreasingMagnitude);
    std::sort (quadratureSet, quadratureSet + size + 1, byDecreasingMagnitude);

    for (int i = 0; i < size; ++i)
    {
        stages[i].coefficient[0] = inPhaseSet[i];
        stages[i].coefficient[1] = quadratureSet[i];
        singleBranch[i].coefficient = inPhaseSet[i];
    }
    finalCoefficient = quadratureSet[size];
}

template <int numCoefficients>
void AllpassPairDesigner<numCoefficients>::clearStates() noexcept
{
    for (auto& s : stages)
        s.state[0] = s.state[1] = 0.0;
    for (auto& s : singleBranch)
        s.state = 0.0;
    finalState = 0.0;
}

template struct AllpassPairDesigner<12>;
template struct AllpassPairDesigner<14>;
template struct AllpassPairDesigner<16>;
} // namespace tesk
