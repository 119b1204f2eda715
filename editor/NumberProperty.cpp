/*
 * Compares numbers after narrowing both to float, and writes only when that comparison fails.
 */
#include "editor/NumberProperty.h"

namespace tesk
{
bool holdsNumber (const juce::var& stored, double value)
{
    if (stored.isVoid() || stored.isUndefined() || stored.isObject() || stored.isArray() || stored.isBinaryData()
        || stored.isMethod())
        return false;

    // 0.1 and 0.1f widened to double differ as doubles but narrow to the same float. NaN equals
    // nothing.
    return (float) static_cast<double> (stored) == (float) value;
}

bool writeNumber (juce::ValueTree& tree, const juce::Identifier& property, const juce::var& value,
                  juce::UndoManager* undoManager)
{
    if (! tree.isValid() || holdsNumber (tree.getProperty (property), static_cast<double> (value)))
        return false;

    tree.setProperty (property, value, undoManager);
    return true;
}
} // namespace tesk
