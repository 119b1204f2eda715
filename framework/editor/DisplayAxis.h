#pragma once

namespace tesk
{
/** Maps the values of one dimension of a graph (a frequency, a level) to pixel
    positions along one side of a component, and back.

    Owners write min, max, pixelStart and pixelEnd, then call recalculate(); the
    mappings use only the factors cached by recalculate(), so a change of the four
    fields takes effect at the next recalculate(). The pixel range may run
    backwards (a level axis growing upwards has pixelStart = height, pixelEnd = 0).

    The array mappings convert count elements (nothing for count <= 0); the
    float-to-float forms may work in place. They allocate nothing, and results do
    not depend on how many elements are converted in one call.

    Message thread (the axes belong to a display).
*/
class DisplayAxis
{
public:
    virtual ~DisplayAxis() = default;

    /** Refreshes the cached factors from min, max, pixelStart and pixelEnd. */
    virtual void recalculate() = 0;

    virtual void valuesToPositions (const double* values, float* positions, int count) const = 0;
    virtual void positionsToValues (const float* positions, double* values, int count) const = 0;
    virtual void valuesToPositionsFloat (const float* values, float* positions, int count) const = 0;
    virtual void positionsToValuesFloat (const float* positions, float* values, int count) const = 0;

    /** Convenience single-element forms. */
    float valueToPosition (double value) const
    {
        float p = 0.0f;
        valuesToPositions (&value, &p, 1);
        return p;
    }

    double positionToValue (float position) const
    {
        double v = 0.0;
        positionsToValues (&position, &v, 1);
        return v;
    }

    double min = 0.0;        ///< value at pixelStart
    double max = 1.0;        ///< value at pixelEnd
    float pixelStart = 0.0f; ///< pixel coordinate of min
    float pixelEnd = 100.0f; ///< pixel coordinate of max
};

/** A linear axis: position = (value - min) * scale + pixelStart.

    No guard against min == max: that gives non-finite positions.
*/
class DisplayAxisLinear : public DisplayAxis
{
public:
    void recalculate() override;

    void valuesToPositions (const double* values, float* positions, int count) const override;
    void positionsToValues (const float* positions, double* values, int count) const override;
    void valuesToPositionsFloat (const float* values, float* positions, int count) const override;
    void positionsToValuesFloat (const float* positions, float* values, int count) const override;

    double scale = 100.0;  ///< pixels per value unit
    double invScale = 0.01; ///< value units per pixel
    double offset = 0.0;   ///< min as of the last recalculate()
};

/** A logarithmic axis (base 2) for frequencies and other positive values.

    recalculate() with min <= 0 keeps the previous factors. Values are limited to
    one octave beyond either end before mapping (anything further out sticks one
    octave outside); positions map back without limits. Non-finite intermediate
    results give the position of the value 1 one way and the value 0 the other.
*/
class DisplayAxisLogarithmic : public DisplayAxis
{
public:
    void recalculate() override;

    void valuesToPositions (const double* values, float* positions, int count) const override;
    void positionsToValues (const float* positions, double* values, int count) const override;
    void valuesToPositionsFloat (const float* values, float* positions, int count) const override;
    void positionsToValuesFloat (const float* positions, float* values, int count) const override;

    double octaves = 4.0;          ///< log2 (max / min)
    double pixelsPerOctave = 20.0; ///< (pixelEnd - pixelStart) / octaves
    double octavesPerPixel = 0.05; ///< 1 / pixelsPerOctave
    double log2Min = 1.0;          ///< log2 (min)
};
} // namespace tesk
