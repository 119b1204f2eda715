#pragma once

// XML trees compared and shown for the tests of the reader of outside XML beside
// JUCE's parser. Header-only.

#include <juce_core/juce_core.h>

#include <string>

namespace testutil
{
/** The tree written out so that every difference shows: each element with its
    attributes in order, each text element on its own, control characters as \xNN. */
inline std::string dumpXmlTree (const juce::XmlElement* element)
{
    if (element == nullptr)
        return "(no tree)";

    const auto quoted = [] (const juce::String& text)
    {
        std::string out = "\"";
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c < 0x20 || c == '"' || c == '\\' || (c >= 0x7f && c < 0xa0))
                out += "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toStdString();
            else
                out += juce::String::charToString (c).toStdString();
        }
        return out + "\"";
    };

    if (element->isTextElement())
        return "text " + quoted (element->getText());

    std::string out = "<" + element->getTagName().toStdString();
    for (int i = 0; i < element->getNumAttributes(); ++i)
        out += " " + element->getAttributeName (i).toStdString() + "=" + quoted (element->getAttributeValue (i));
    out += ">";
    for (const auto* child : element->getChildIterator())
        out += " " + dumpXmlTree (child);
    return out + " </" + element->getTagName().toStdString() + ">";
}

/** True when both trees are missing, or both are there with the same elements, text
    elements and attributes in the same order. */
inline bool sameXmlTree (const juce::XmlElement* a, const juce::XmlElement* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return dumpXmlTree (a) == dumpXmlTree (b);
}
} // namespace testutil
