#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tesk
{
/** True when stored (a property of the state tree) already holds value as the host
    parameters, the engine and the editor read it: a number, or a numeric text, equal to
    value in single precision. A value read back from a preset or a saved state, one
    widened from the host's float, one the editor wrote and one read from the settings
    file can differ in their double digits or their type while everyone reads the same
    value. A missing property, or one that holds no scalar, holds no number. */
bool holdsNumber (const juce::var& stored, double value);

/** Sets property of tree to value (a number, stored as given) through undoManager (may
    be null), unless the property already holds it (holdsNumber): writing it again would
    change nothing anybody hears or sees, but would still be an undo step. An invalid
    tree is left alone. Returns true when it wrote. */
bool writeNumber (juce::ValueTree& tree, const juce::Identifier& property, const juce::var& value,
                  juce::UndoManager* undoManager);
} // namespace tesk
