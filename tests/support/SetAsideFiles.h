#pragma once

#include <juce_core/juce_core.h>

namespace testutil
{
/** The texts the settings guard has set aside beside file: its name with ".refused"
    and, where that name was taken, a number. */
inline juce::Array<juce::File> filesSetAsideBeside (const juce::File& file)
{
    return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".refused*");
}
} // namespace testutil
