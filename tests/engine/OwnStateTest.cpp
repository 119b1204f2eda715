// The product's saved state from outside: a host's session or a preset file that holds
// more than the plug-in writes itself (binary values JUCE would decode at any size
// they name, names that are not XML names, value kinds the plug-in never saves) is
// refused and changes nothing; and whatever the plug-in has loaded, its next save
// loads again, into a fresh instance and into one that loaded something else before,
// and saves as the same bytes. Hostile cases and the mutation test run in a child
// process each, with a bounded address space and a time limit, so that a crash, a
// huge allocation or a hang fails the case instead of the run.

#include "support/BoundedChild.h"
#include "support/StateBytes.h"

#include "engine/OrvelleAudioProcessor.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace id = tesk::id;
using namespace tesk::statelimits;

const char* caseVariable = "ORVELLE_OWNSTATE_CASE";
constexpr std::size_t childMemoryMargin = 1024u * 1024u * 1024u;

/** The product, counting the loads it applied. */
class Product : public OrvelleAudioProcessor
{
public:
    void afterStateLoad() override
    {
        ++loads;
        OrvelleAudioProcessor::afterStateLoad();
    }

    int loads = 0;
};

juce::MemoryBlock save (tesk::PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Loads bytes as a host restores a session; true when the product applied them. */
bool loadHostState (Product& p, const juce::MemoryBlock& bytes)
{
    const int before = p.loads;
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return p.loads > before;
}

/** Loads bytes as a preset file from the presets folder; true when applied. */
bool loadPreset (Product& p, const juce::MemoryBlock& bytes)
{
    const auto file = tesk::getDataSubFolder (tesk::presets::folderName).getChildFile ("Outside.orvlpreset");
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        return false;
    return p.loadProgramFromFile (file);
}

/** The product's own state as a tree, as a fresh instance saves it. */
juce::ValueTree ownTree()
{
    Product p;
    const auto bytes = save (p);
    return tesk::decodeState (bytes.getData(), bytes.getSize());
}

juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    return testutil::encodeState (tree, false);
}

/** The text of the product's own XML state with edit applied. */
juce::MemoryBlock editedXml (const std::function<juce::String (juce::String)>& edit)
{
    return testutil::bytesOf (edit (testutil::encodeState (ownTree()).toString()));
}

/** The product's own state with "params" property number index renamed. */
juce::ValueTree withRenamedProperty (const juce::String& newName, int index = 0)
{
    auto tree = ownTree();
    auto params = tree.getChildWithName (id::params);
    juce::ValueTree renamed (id::params);
    for (int i = 0; i < params.getNumProperties(); ++i)
    {
        const auto name = params.getPropertyName (i);
        renamed.setProperty (i == index ? juce::Identifier (newName) : name, params.getProperty (name), nullptr);
    }
    tree.removeChild (params, nullptr);
    tree.appendChild (renamed, nullptr);
    return tree;
}

/** The product's own state with one more property on "params". */
juce::ValueTree withParamsProperty (const juce::Identifier& name, const juce::var& value)
{
    auto tree = ownTree();
    tree.getChildWithName (id::params).setProperty (name, value, nullptr);
    return tree;
}

/** The rule for whatever an instance has loaded: its save loads into other (as a host
    restores it) and saves again as the same bytes. */
void expectSaveLoadsAgainEqual (Product& loadedInto, Product& other)
{
    const auto s1 = save (loadedInto);
    EXPECT_TRUE (tesk::decodeState (s1.getData(), s1.getSize()).isValid()) << "the save does not load again";
    EXPECT_TRUE (loadHostState (other, s1)) << "the save does not load again";
    EXPECT_TRUE (save (other) == s1) << "the save loads as another state";
}

/** "a" "b" ... for the names of the unknown properties that state number k brings. */
juce::ValueTree withUnknownProperties (int k, int count)
{
    auto tree = ownTree();
    auto params = tree.getChildWithName (id::params);
    for (int i = 0; i < count; ++i)
        params.setProperty ("x" + juce::String (k) + "_" + juce::String (i), "value of another version " + juce::String (i),
                            nullptr);
    return tree;
}

/** Doubles of "params" written as short as they read: "0.5" as ".5", "1.0" as "1.". */
juce::ValueTree withShortNumbers (juce::ValueTree tree)
{
    auto params = tree.getChildWithName (id::params);
    for (int i = 0; i < params.getNumProperties(); ++i)
    {
        const auto name = params.getPropertyName (i);
        auto text = params.getProperty (name).toString();
        if (! text.containsChar ('.') || ! text.containsOnly ("0123456789.-"))
            continue;
        text = text.trimCharactersAtEnd ("0");
        if (text.startsWith ("0."))
            text = text.substring (1);
        params.setProperty (name, text, nullptr);
    }
    return tree;
}

/** An XML state of the product as long as the size bound allows, or just below: the
    own state with its numbers written short, and a description of c repeated. */
juce::MemoryBlock longestState (juce::juce_wchar c, const juce::ValueTree& base)
{
    auto tree = base.createCopy();
    auto params = tree.getChildWithName (id::params);
    params.setProperty (id::presetdesc, juce::String(), nullptr);
    const auto baseSize = testutil::encodeState (tree).getSize();
    juce::XmlElement probe ("a");
    probe.setAttribute ("b", juce::String::charToString (c));
    const auto escaped = probe.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() - 9;
    auto count = (int) ((maxBytes - baseSize) / escaped);
    for (;; --count)
    {
        params.setProperty (id::presetdesc, juce::String::repeatedString (juce::String::charToString (c), count), nullptr);
        auto bytes = testutil::encodeState (tree);
        if (bytes.getSize() <= maxBytes)
            return bytes;
    }
}

//==============================================================================
enum class Outcome
{
    refused,
    loads
};

struct HostileCase
{
    const char* what;
    /** The states loaded one after another; the outcome is that of each. */
    std::function<std::vector<juce::MemoryBlock>()> states;
    Outcome outcome;
};

std::vector<HostileCase> hostileCases()
{
    const auto one = [] (std::function<juce::MemoryBlock()> make) { return [make] { return std::vector { make() }; }; };
    const auto onRoot = [] (juce::String attributes)
    {
        return [attributes] { return editedXml ([attributes] (juce::String t) { return t.replace ("<plugindata ", "<plugindata " + attributes + " "); }); };
    };
    juce::String eight;
    for (int i = 0; i < 8; ++i)
        eight << "base64:x" << i << "=\"1073741823.\" ";

    std::vector<HostileCase> cases {
        { "base64 attribute of size -1 on the root", one (onRoot ("base64:x=\"-1.\"")), Outcome::refused },
        { "base64 attribute of size 2^31 - 1 on the root", one (onRoot ("base64:x=\"2147483647.\"")), Outcome::refused },
        { "eight base64 attributes of size 2^30 - 1", one (onRoot (eight.trimEnd())), Outcome::refused },
        { "a small base64 attribute", one (onRoot ("base64:x=\"3.AAAA\"")), Outcome::refused },
        { "text inside params", one ([] { auto tree = ownTree(); auto xml = tree.createXml(); xml->getChildByName ("params")->addTextElement ("x");
                                          juce::MemoryBlock b; juce::MemoryOutputStream out (b, false); xml->writeTo (out); out.flush(); return b; }),
          Outcome::refused },
        { "xml attribute named with a letter beyond ASCII", one (onRoot (juce::String::fromUTF8 ("b\xc3\xa4nd=\"1\""))), Outcome::refused },
        { "xml value holding U+FFFF", one (onRoot (juce::String::fromUTF8 ("d=\"\xef\xbf\xbf\""))), Outcome::refused },
    };

    // Names in JUCE's tree stream that are not XML names: once loaded, every later save
    // held them and was refused.
    for (const auto* name : { "ban 1mode", "1band", "a<b", "a\"b", "a&b", "a=b", "a/b", "a\x01" "b", "b\xc3\xa4nd", "base64:x" })
        cases.push_back ({ name, one ([n = juce::String::fromUTF8 (name)] { return streamOf (withRenamedProperty (n)); }), Outcome::refused });
    cases.push_back ({ "node type \"par ms\"", one ([] {
                           auto tree = ownTree();
                           auto params = tree.getChildWithName (id::params);
                           juce::ValueTree renamed ("par ms");
                           renamed.copyPropertiesFrom (params, nullptr);
                           tree.removeChild (params, nullptr);
                           tree.appendChild (renamed, nullptr);
                           return streamOf (tree);
                       }),
                       Outcome::refused });

    // Value kinds the plug-in never writes, and texts XML cannot carry back.
    cases.push_back ({ "binary value in the stream", one ([] { return streamOf (withParamsProperty ("blob", juce::MemoryBlock ("abc", 3))); }), Outcome::refused });
    cases.push_back ({ "array value in the stream", one ([] { return streamOf (withParamsProperty ("list", juce::Array<juce::var> { 1, 2 })); }), Outcome::refused });
    cases.push_back ({ "undefined value in the stream", one ([] { return streamOf (withParamsProperty ("u", juce::var::undefined())); }), Outcome::refused });
    cases.push_back ({ "text with U+FFFE in the stream", one ([] { return streamOf (withParamsProperty (id::presetdesc, juce::String::charToString (0xfffe))); }),
                       Outcome::refused });

    // Ten states one after another, each the own state and 60 properties of another
    // version: from the 8th on, the instance's own save was refused.
    cases.push_back ({ "ten states with 60 unknown properties each", [] {
                          std::vector<juce::MemoryBlock> states;
                          for (int k = 0; k < 10; ++k)
                              states.push_back (testutil::encodeState (withUnknownProperties (k, 60)));
                          return states;
                      },
                      Outcome::loads });

    // Just below the size bound with the numbers written short: the save came out
    // 12 bytes longer than the bound. The description is cut to the editor's length.
    cases.push_back ({ "a description of a million CJK characters just below the size bound",
                       one ([] { return longestState (0x4e2d, withShortNumbers (ownTree())); }), Outcome::loads });

    // Numbers that the save writes longer ("1." as "1.0") and a long unknown text:
    // within the bounds as loaded, beyond them as saved again.
    cases.push_back ({ "a state whose save grows beyond the size bound", one ([] {
                           auto tree = ownTree();
                           auto params = tree.getChildWithName (id::params);
                           for (int i = 0; i < 400; ++i)
                               params.setProperty ("n" + juce::String (i), "1.", nullptr);
                           params.setProperty ("pad", juce::String(), nullptr);
                           const auto size = testutil::encodeState (tree).getSize();
                           params.setProperty ("pad", juce::String::repeatedString ("x", (int) (maxBytes - size) - 100), nullptr);
                           return testutil::encodeState (tree);
                       }),
                       Outcome::refused });
    return cases;
}

/** The child's part: loads the states of case number index as a host state and as a
    preset, each into a fresh instance, and checks the outcome and the rule. */
void runHostileCase (int index)
{
    const auto cases = hostileCases();
    ASSERT_LT (index, (int) cases.size());
    const auto& c = cases[(std::size_t) index];
    const auto states = c.states();
    ASSERT_TRUE (testutil::capAddressSpace (childMemoryMargin));

    for (const bool asPreset : { false, true })
    {
        SCOPED_TRACE (asPreset ? "preset file" : "host state");
        Product p, other;
        for (std::size_t k = 0; k < states.size(); ++k)
        {
            SCOPED_TRACE ("state " + std::to_string (k + 1));
            const auto before = save (p);
            const bool applied = asPreset ? loadPreset (p, states[k]) : loadHostState (p, states[k]);
            EXPECT_EQ (applied, c.outcome == Outcome::loads);
            if (! applied)
            {
                EXPECT_TRUE (save (p) == before) << "a refused state changed the instance";
            }
            expectSaveLoadsAgainEqual (p, other);
        }

        const auto description = p.params.getProperty (id::presetdesc).toString();
        EXPECT_LE (description.length(), maxDescriptionLength);
    }
}
} // namespace

TEST (OwnState, HostileStatesAreRefusedWithinTimeAndMemory)
{
    // A crash or an allocation beyond the margin ends the child; 60 s ends one that hangs.
    testutil::runEachCaseInChild (caseVariable, hostileCases(), 60000, runHostileCase);
}

//==============================================================================
namespace
{
/** A state another version or host could have written, loaded as the product's
    other instance did before the rule is checked on it: unknown properties, a node of
    its own, properties in another order. */
juce::ValueTree otherVersionsState()
{
    auto tree = ownTree();
    auto params = tree.getChildWithName (id::params);
    juce::ValueTree reversed (id::params);
    for (int i = params.getNumProperties(); --i >= 0;)
        reversed.setProperty (params.getPropertyName (i), params.getProperty (params.getPropertyName (i)), nullptr);
    reversed.setProperty ("unknown", 2, nullptr);
    reversed.setProperty ("unknown2", "text", nullptr);
    juce::ValueTree extra ("extra");
    extra.setProperty ("e", 1, nullptr);
    extra.appendChild (juce::ValueTree ("sub"), nullptr);
    tree.removeChild (params, nullptr);
    tree.appendChild (extra, nullptr);
    tree.appendChild (reversed, nullptr);
    tree.appendChild (juce::ValueTree ("more"), nullptr);
    return tree;
}

/** The accepted states of the rule's table: what the product saves, what it saved with
    values of every kind a state may hold, and what other versions add. */
std::vector<std::pair<const char*, juce::MemoryBlock>> acceptedStates()
{
    std::vector<std::pair<const char*, juce::MemoryBlock>> states;
    states.emplace_back ("own state", testutil::encodeState (ownTree()));
    states.emplace_back ("own state as a tree stream", streamOf (ownTree()));
    states.emplace_back ("another version's state", testutil::encodeState (otherVersionsState()));
    states.emplace_back ("another version's state as a tree stream", streamOf (otherVersionsState()));
    {
        auto tree = ownTree();
        tree.appendChild (juce::ValueTree (id::params), nullptr);
        tree.setProperty ("rootextra", "r", nullptr);
        auto params = tree.getChildWithName (id::params);
        params.removeProperty (params.getPropertyName (0), nullptr);
        states.emplace_back ("a second params node, a root property, a parameter missing", testutil::encodeState (tree));
    }
    {
        auto tree = ownTree();
        auto params = tree.getChildWithName (id::params);
        const char* texts[] = { "007", "1e3", "1,5", " 1 2", "1e400", "-0.0", "9e9", "0.1", "2147483648", "-", "e", ".", "1.", "x" };
        for (int i = 0; i < (int) std::size (texts); ++i)
            params.setProperty ("t" + juce::String (i), texts[i], nullptr);
        params.setProperty (id::progname, "1,5", nullptr);
        states.emplace_back ("texts that look like numbers", testutil::encodeState (tree));
    }
    {
        juce::String description;
        for (const juce::juce_wchar c : { 0x1, 0x9, 0xd, 0xa, 0x22, 0x26, 0x3c, 0x7f, 0x85, 0xa0, 0x2028, 0x4e2d, 0xfffd, 0xfdd0, 0x1fffe, 0x1f600, 0x10fffd })
            description << juce::String::charToString (c) << "|";
        auto tree = withParamsProperty (id::presetdesc, description);
        states.emplace_back ("characters JUCE writes as references", testutil::encodeState (tree));
        states.emplace_back ("characters JUCE writes as references, as a tree stream", streamOf (tree));
    }
    states.emplace_back ("a description one character longer than the field takes",
                         testutil::encodeState (withParamsProperty (id::presetdesc, juce::String::repeatedString ("d", maxDescriptionLength + 1))));
    {
        auto tree = ownTree();
        auto params = tree.getChildWithName (id::params);
        params.setProperty ("i64", (juce::int64) 1 << 40, nullptr);
        params.setProperty ("yes", true, nullptr);
        params.setProperty ("nan", std::numeric_limits<double>::quiet_NaN(), nullptr);
        params.setProperty ("inf", -std::numeric_limits<double>::infinity(), nullptr);
        params.setProperty ("tiny", 1e-300, nullptr);
        params.setProperty ("void", juce::var(), nullptr);
        params.setProperty (id::presetdesc, 5, nullptr);
        states.emplace_back ("values of every kind the stream holds", streamOf (tree));
    }
    {
        auto tree = ownTree();
        tree.removeChild (tree.getChildWithName (id::params), nullptr);
        states.emplace_back ("no params node", testutil::encodeState (tree));
    }
    {
        // The longest texts the product saves: a description as long as the field takes,
        // in the characters written the longest way, and a preset name as long as a path.
        Product p;
        p.params.setProperty (id::presetdesc, juce::String::repeatedString (juce::String::charToString (0x1f600), maxDescriptionLength), nullptr);
        p.params.setProperty (id::progname, testutil::longestPath ('"').substring (1), nullptr);
        states.emplace_back ("the longest texts the product saves", save (p));
    }
    return states;
}
} // namespace

TEST (OwnState, WhateverLoadedSavesIntoAStateThatLoadsAgainEqual)
{
    const auto other = testutil::encodeState (otherVersionsState());
    Product elsewhere; // loads another version's state before each check
    for (const auto& [what, s0] : acceptedStates())
    {
        SCOPED_TRACE (what);
        Product fresh;
        ASSERT_TRUE (loadHostState (fresh, s0));
        const auto s1 = save (fresh);

        if (juce::String (what) == "the longest texts the product saves")
            std::cout << "the largest own state: " << s1.getSize() << " bytes\n";

        Product second;
        ASSERT_TRUE (loadHostState (second, s1));
        EXPECT_TRUE (save (second) == s1) << "into a fresh instance:\n" << s1.toString() << "\n" << save (second).toString();

        ASSERT_TRUE (loadHostState (elsewhere, other));
        ASSERT_TRUE (loadHostState (elsewhere, s1));
        EXPECT_TRUE (save (elsewhere) == s1) << "into an instance that loaded another state:\n" << s1.toString() << "\n"
                                             << save (elsewhere).toString();

        // The same as a preset: bypass and the editor size stay the instance's, so the
        // rule is checked on its save.
        ASSERT_TRUE (loadPreset (second, s0));
        expectSaveLoadsAgainEqual (second, elsewhere);
    }
}

//==============================================================================
namespace
{
const char* mutationVariable = "ORVELLE_OWNSTATE_MUTATION";

juce::Identifier randomName (juce::Random& random)
{
    static const char* names[] = { "gain",  "x",        "a.b",       "_z",       "n:s",        "base64:q", "presetdesc", "progname",
                                   "bypass", "guiscaleinst", "version", "magic", "vd", "presetundotimestamp", "guievents",
                                   "globalparams", "params", "a b", "1x", "b\xc3\xa4nd", "a&b", "xmlns" };
    return juce::Identifier (juce::String::fromUTF8 (names[random.nextInt ((int) std::size (names))]));
}

juce::var randomValue (juce::Random& random)
{
    switch (random.nextInt (14))
    {
        case 0: return random.nextInt();
        case 1: return (juce::int64) random.nextInt64();
        case 2: return random.nextDouble() * std::pow (10.0, random.nextInt (40) - 20);
        case 3: return std::numeric_limits<double>::quiet_NaN();
        case 4: return random.nextBool();
        case 5: return {};
        case 6: return "007";
        case 7: return "1e3";
        case 8: return juce::String::charToString ((juce::juce_wchar) (1 + random.nextInt (0x2ffff)));
        case 9: return juce::String::charToString (0xfffe);
        case 10: return juce::MemoryBlock ("ab", 2);
        case 11: return juce::String::repeatedString ("d", maxDescriptionLength + random.nextInt (3) - 1);
        case 12: return "1,5";
        default: return juce::String (random.nextInt (1000)) + "." + juce::String (random.nextInt (1000));
    }
}

/** Every node of tree, depth first. */
std::vector<juce::ValueTree> nodesOf (const juce::ValueTree& tree)
{
    std::vector<juce::ValueTree> nodes { tree };
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const auto& child : nodes[i])
            nodes.push_back (child);
    return nodes;
}

/** One edit of the tree of the kind another version, a host or a hand makes. */
void mutateTree (juce::ValueTree& tree, juce::Random& random)
{
    const auto nodes = nodesOf (tree);
    auto node = nodes[(std::size_t) random.nextInt ((int) nodes.size())];
    switch (random.nextInt (6))
    {
        case 0: node.setProperty (randomName (random), randomValue (random), nullptr); break;
        case 1:
            if (node.getNumProperties() > 0)
                node.removeProperty (node.getPropertyName (random.nextInt (node.getNumProperties())), nullptr);
            break;
        case 2:
        {
            juce::ValueTree child (randomName (random));
            child.setProperty (randomName (random), randomValue (random), nullptr);
            node.addChild (child, random.nextInt (node.getNumChildren() + 1), nullptr);
            break;
        }
        case 3:
            if (node.getNumChildren() > 0)
                node.removeChild (random.nextInt (node.getNumChildren()), nullptr);
            break;
        case 4:
            if (node.getNumChildren() > 1)
                node.moveChild (0, node.getNumChildren() - 1, nullptr);
            break;
        default:
        {
            // The properties in another order.
            juce::NamedValueSet properties;
            for (int i = node.getNumProperties(); --i >= 0;)
                properties.set (node.getPropertyName (i), node.getProperty (node.getPropertyName (i)));
            node.removeAllProperties (nullptr);
            for (const auto& p : properties)
                node.setProperty (p.name, p.value, nullptr);
            break;
        }
    }
}

/** One byte-level edit of the kind corrupt files produce. */
void mutateBytes (juce::MemoryBlock& data, juce::Random& random, bool xml)
{
    if (data.getSize() == 0)
        return;
    auto* bytes = static_cast<char*> (data.getData());
    const auto pos = (std::size_t) random.nextInt ((int) data.getSize());
    switch (random.nextInt (5))
    {
        case 0: bytes[pos] = (char) (bytes[pos] ^ (1 << random.nextInt (8))); break;
        case 1: bytes[pos] = (char) (0x20 + random.nextInt (0x5f)); break;
        case 2: data.removeSection (pos, (std::size_t) random.nextInt (16) + 1); break;
        case 3:
        {
            static const char* xmlBits[] = { " base64:a=\"-1.\"", " a=\"1\"", "<a/>", "&#65535;", "&#1;", "x", "\"", "=" };
            static const char* streamBits[] = { "\x84\xff\xff\xff\x7f", "\x08", "\x07", "a b", "\x01" };
            const char* bit = xml ? xmlBits[random.nextInt ((int) std::size (xmlBits))] : streamBits[random.nextInt ((int) std::size (streamBits))];
            data.insert (bit, std::strlen (bit), pos);
            break;
        }
        default: data.setSize (pos); break;
    }
}

struct Corpus
{
    const char* what;
    bool xml;
    bool preset;
};
constexpr Corpus corpora[] { { "xml state", true, false }, { "tree stream state", false, false }, { "preset", true, true } };
constexpr int runsPerCorpus = 1000;

/** The child's part: mutated copies of the product's own files, loaded one after
    another into one instance; after each the rule is checked on its save. */
void runMutations()
{
    ASSERT_TRUE (testutil::capAddressSpace (childMemoryMargin));
    const auto own = ownTree();
    for (const auto& corpus : corpora)
    {
        SCOPED_TRACE (corpus.what);
        Product p, other;
        juce::Random random (corpus.xml ? (corpus.preset ? 3 : 1) : 2);
        int accepted = 0, refused = 0;
        for (int run = 0; run < runsPerCorpus; ++run)
        {
            auto tree = own.createCopy();
            for (int e = random.nextInt (4); --e >= 0;)
                mutateTree (tree, random);
            auto bytes = corpus.xml ? testutil::encodeState (tree) : streamOf (tree);
            for (int e = random.nextInt (3) - 1; --e >= 0;)
                mutateBytes (bytes, random, corpus.xml);

            const bool applied = corpus.preset ? loadPreset (p, bytes) : loadHostState (p, bytes);
            (applied ? accepted : refused)++;

            const auto s1 = save (p);
            ASSERT_TRUE (loadHostState (other, s1)) << "run " << run;
            ASSERT_TRUE (save (other) == s1) << "run " << run << ":\n" << bytes.toString() << "\n" << s1.toString() << "\n"
                                             << save (other).toString();
            if (run % 100 == 0)
            {
                Product fresh;
                ASSERT_TRUE (loadHostState (fresh, s1)) << "run " << run;
                ASSERT_TRUE (save (fresh) == s1) << "run " << run;
            }
        }
        std::cout << corpus.what << ": " << accepted << " applied, " << refused << " refused\n";
        EXPECT_GT (accepted, runsPerCorpus / 10);
        EXPECT_GT (refused, runsPerCorpus / 10);
    }
}
} // namespace

TEST (OwnState, MutatedOwnFilesNeverCrashAndWhatLoadsSavesEqual)
{
    if (std::getenv (mutationVariable) != nullptr)
        return runMutations();

    const auto run = testutil::runCurrentTestInChild ({ { mutationVariable, "1" } }, 120000);
    EXPECT_TRUE (run.finished) << "the child did not end within 120 s:\n" << run.output;
    EXPECT_TRUE (run.passed()) << run.output;
    std::cout << run.output.fromFirstOccurrenceOf ("xml state:", true, false).upToFirstOccurrenceOf ("[", false, false);
}
