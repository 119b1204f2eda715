// Corrupt and hostile saved states: mutated copies of real states, crafted streams and
// XML that would make JUCE's readers allocate, loop or recurse without bound. All of
// them must be refused (or applied) without a crash and without a large allocation,
// hostile ones before JUCE's readers see them, and never disturb the parts of the tree
// a state cannot reach. bench/StateLoadBench.cpp measures how long loading takes; a
// hang ends at the test's time limit.

#include "support/AllocationCounter.h"
#include "support/ProbeProcessor.h"
#include "support/StateBytes.h"

#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/PredefinedRanges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace id = tesk::id;
using testutil::bytesOf;
using testutil::xmlState;

namespace
{
// Shared by the probe and the tests, so a test can set the gain directly in the params tree.
const juce::Identifier gainId ("gain");
tesk::ParameterRange gainRange { 0.0f, 1.0f };

// The processor under test: two bound parameters, a program name and a three-child product node.
// The constructor fills the trees first and calls initialiseState last, when all of them are in
// place.
class FuzzProbe : public testutil::ProbeProcessor
{
public:
    explicit FuzzProbe (bool xml) : testutil::ProbeProcessor (2)
    {
        // Selects the form in which the probe saves. It does not restrict what may be loaded: the
        // test of hostile data hands XML to a probe that saves as a stream.
        saveStateAsXml = xml;
        bypassParameter = bind (id::bypass, &tesk::pr::onOff, "Bypass", "Bypass", 0, false);
        bind (gainId, &gainRange, "Gain", "Gain", 1, 0.5);
        params.setProperty (id::progname, "Init", nullptr);
        // A product node with some depth and every kind of value a state holds.
        juce::ValueTree bands ("bands");
        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree band ("band");
            band.setProperty ("freq", 100.0 * (i + 1), nullptr);
            band.setProperty ("mode", i, nullptr);
            band.setProperty ("name", "Band " + juce::String (i), nullptr);
            // The cast binds tighter than the shift, so this is a 64-bit 1 shifted to
            // 1,099,511,627,776. That does not fit an int, so the state also holds a 64-bit value.
            band.setProperty ("big", (juce::int64) 1 << 40, nullptr);
            band.setProperty ("on", i % 2 == 0, nullptr);
            bands.appendChild (band, nullptr);
        }
        pluginData.appendChild (bands, nullptr);
        initialiseState();
    }
};

/** Lowers the address-space limit of the process to what it uses now plus a margin, so
    any single allocation of a gigabyte or more fails at once (JUCE then throws, which
    fails the test). Sanitizer runtimes reserve huge address ranges, so there it does
    nothing. */
class AddressSpaceCap
{
public:
    // If reading the size, querying the limit or setting it fails, active stays false and the
    // process simply runs without a cap.
    explicit AddressSpaceCap (std::size_t marginBytes)
    {
       #if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        // The first field of statm is the total size of the address space in pages, the quantity
        // that RLIMIT_AS bounds.
        std::ifstream statm ("/proc/self/statm");
        std::size_t pages = 0;
        if ((statm >> pages) && getrlimit (RLIMIT_AS, &saved) == 0)
        {
            // Only the soft limit is changed. The hard limit is copied as it was, which lets the
            // destructor raise the soft one again without privileges.
            rlimit capped = saved;
            // With 50,000 pages of 4,096 bytes in use and a margin of 805,306,368 bytes, the limit
            // becomes 1,010,106,368 bytes. A value above the hard limit makes setrlimit fail, and
            // the cap stays off.
            capped.rlim_cur = (rlim_t) (pages * (std::size_t) sysconf (_SC_PAGESIZE) + marginBytes);
            active = setrlimit (RLIMIT_AS, &capped) == 0;
        }
       #else
        juce::ignoreUnused (marginBytes);
       #endif
    }

    ~AddressSpaceCap()
    {
        // Restores the limit only if the constructor changed it; otherwise saved may hold nothing
        // but zeros.
        if (active)
            setrlimit (RLIMIT_AS, &saved);
    }

private:
    rlimit saved {};
    bool active = false;
};

// 768 MiB: room for the ordinary work of a test, but less than the 2 GB that some of the crafted
// states claim.
constexpr std::size_t capMargin = 768u * 1024u * 1024u;

juce::MemoryBlock save (tesk::PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** One random edit of the kind that corrupt files and buggy hosts produce. */
void mutate (std::vector<std::uint8_t>& data, juce::Random& random, bool xml)
{
    // An index from 0 to size - 1, or 0 for empty data, because nextInt needs a positive bound.
    // Earlier edits can empty the data, so each edit below has to cope with that.
    const auto pos = [&] { return data.empty() ? 0 : (std::size_t) random.nextInt ((int) data.size()); };
    // Ten equally likely edits; 9 falls to the default. All draws come from the caller's
    // generator, so a fixed seed repeats the same edits.
    switch (random.nextInt (10))
    {
        case 0: if (! data.empty()) data[pos()] ^= (std::uint8_t) (1 << random.nextInt (8)); break;
        case 1: if (! data.empty()) data[pos()] = (std::uint8_t) random.nextInt (256); break;
        case 2:
        {
            static const std::uint8_t extremes[] = { 0x00, 0x7f, 0x80, 0xff, 0x84, 0x04, 0x07, 0x08 };
            if (! data.empty())
                data[pos()] = extremes[random.nextInt ((int) std::size (extremes))];
            break;
        }
        // The new size is below the old one for any data that is not empty, so this truncates,
        // possibly down to nothing.
        case 3: data.resize (pos()); break;
        case 4:
        {
            const auto at = pos();
            const auto n = (std::size_t) random.nextInt (16) + 1;
            // Each byte goes in at the same index and pushes the earlier ones right, so 1 to 16
            // random bytes end up side by side.
            for (std::size_t k = 0; k < n; ++k)
                data.insert (data.begin() + (std::ptrdiff_t) std::min (at, data.size()), (std::uint8_t) random.nextInt (256));
            break;
        }
        case 5:
        {
            const auto at = pos();
            // The length is cut to what remains behind the position: with 100 bytes, position 90
            // and a drawn length of 64, the last 10 bytes go. Empty data gives a length of 0 and
            // erases nothing.
            const auto n = std::min ((std::size_t) random.nextInt (64) + 1, data.size() - std::min (at, data.size()));
            data.erase (data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) (at + n));
            break;
        }
        case 6:
        {
            const auto at = pos();
            const auto n = std::min ((std::size_t) random.nextInt (256) + 1, data.size() - std::min (at, data.size()));
            // The chunk is copied out first, since a vector must not insert a range of its own
            // elements. The target position is then drawn afresh, so the duplicate can land
            // anywhere, even inside its source.
            const std::vector<std::uint8_t> chunk (data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) (at + n));
            data.insert (data.begin() + (std::ptrdiff_t) pos(), chunk.begin(), chunk.end());
            break;
        }
        case 7:
        {
            // Markup characters for XML, counts and markers for the stream.
            static const char* xmlBits[] = { "<", ">", "\"", "/>", "</", "<a>", "&", "&#0;", "<!--", "<![CDATA[", "<?", "=" };
            static const std::uint8_t streamBits[] = { 0x84, 0xff, 0xff, 0xff, 0x7f };
            const auto at = (std::ptrdiff_t) pos();
            if (xml)
            {
                const juce::String bit (xmlBits[random.nextInt ((int) std::size (xmlBits))]);
                // For XML the markup is inserted and the data grows. The stream branch below
                // overwrites in place instead, so what lies behind keeps its offsets.
                data.insert (data.begin() + at, bit.toRawUTF8(), bit.toRawUTF8() + bit.getNumBytesAsUTF8());
            }
            else
            {
                // Stops at the end of the data: at position 98 of 100 only the first two bytes are
                // written.
                for (std::size_t k = 0; k < std::size (streamBits) && (std::size_t) at + k < data.size(); ++k)
                    data[(std::size_t) at + k] = streamBits[k];
            }
            break;
        }
        // Yields 0x20 to 0x7e, the printable ASCII characters, so text can change without breaking
        // its encoding.
        case 8: if (! data.empty()) data[pos()] = (std::uint8_t) (0x20 + random.nextInt (0x5f)); break;
        // The two positions are drawn separately and may be the same, in which case this edit
        // changes nothing.
        default:
        {
            // Swap two bytes.
            if (data.size() > 1)
                std::swap (data[pos()], data[pos()]);
            break;
        }
    }
}

// Writes what precedes the payload of a value in a stream: its size, which counts the marker byte,
// and the marker. Nothing compares the size with what the caller writes next, so a case can claim
// any length. The cases below pass 5 for text, 7 for arrays and 8 for binary data.
void appendVarHeader (juce::MemoryOutputStream& out, int size, int marker)
{
    out.writeCompressedInt (size);
    out.writeByte ((char) marker);
}

/** The start of a stream state whose root carries the right magic. */
juce::MemoryOutputStream& startStream (juce::MemoryOutputStream& out, int numProperties)
{
    // The count includes the magic property written here. After a count of 1 the stream expects
    // the number of children next; after 2 the caller owes one more property first.
    out.writeString ("plugindata");
    out.writeCompressedInt (numProperties);
    out.writeString ("magic");
    juce::var ("Orvelle").writeToStream (out);
    return out;
}

// Two levels give "<n><n></n></n>" and zero levels an empty string. The caller supplies the root
// around it.
juce::String nestedXml (int levels)
{
    return juce::String::repeatedString ("<n>", levels) + juce::String::repeatedString ("</n>", levels);
}

// Levels include the root. For 3, the root announces one child, the first "n" announces one more
// and the second announces none. Levels must be at least 2, because the root's child count is
// fixed at 1.
juce::MemoryBlock nestedStream (int levels)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    startStream (out, 1).writeCompressedInt (1);
    for (int i = 1; i < levels; ++i)
    {
        out.writeString ("n");
        out.writeCompressedInt (0);
        out.writeCompressedInt (i + 1 < levels ? 1 : 0);
    }
    // Children of the innermost nodes: none.
    out.flush();
    // The flush has trimmed the block to the bytes written. Without it, the block could be
    // returned with spare capacity that would count as data.
    return block;
}

// Counts the outcomes for one format, so the test can show that its mutations produce both kinds
// and do not all end in the same path.
struct Tally
{
    int accepted = 0;
    int refused = 0;
};
} // namespace

//==============================================================================
class StateFuzz : public testing::Test
{
protected:
    // Starts each test from an empty data folder, so files left by an earlier test cannot change
    // how a processor starts up.
    void SetUp() override { tesk::getDataFolder().deleteRecursively(); }
};

// For each format, 3,000 damaged copies of one good state are loaded into the same instance. After
// every load the nodes of the tree must still be the same objects and the global settings must
// have kept their values. At the end the good state must load again.
TEST_F (StateFuzz, MutatedStatesNeverCrashHangOrReachBeyondTheState)
{
    for (const bool xml : { true, false })
    {
        SCOPED_TRACE (xml ? "xml" : "tree stream");
        FuzzProbe p (xml);
        const auto good = save (p);
        // A ValueTree is a handle to shared data, so the settings need a deep copy to compare
        // with. The plain copy of guiEvents on the next line is meant to share its node.
        const auto settings = p.globalParams.createCopy();
        const auto guiEvents = p.guiEvents;

        // Fixed seeds make the run number in a failure message enough to reproduce it.
        juce::Random random (xml ? 1234 : 5678);
        Tally tally;
        const AddressSpaceCap cap (capMargin);

        for (int run = 0; run < 3000; ++run)
        {
            // Every run edits a fresh copy of the good state, so damage does not pile up in the
            // data. The processor, however, carries what earlier runs applied until the next
            // reset.
            std::vector<std::uint8_t> data ((const std::uint8_t*) good.getData(),
                                            (const std::uint8_t*) good.getData() + good.getSize());
            const int edits = 1 + random.nextInt (4);
            for (int e = 0; e < edits; ++e)
                mutate (data, random, xml);

            // Decoded separately only to learn the verdict for the tally; the load on the next
            // line decodes the data on its own.
            const auto decoded = tesk::decodeState (data.data(), data.size());
            // The data pointer of an empty vector may be null, so an empty state is passed as a
            // valid pointer with size 0.
            p.setStateInformation (data.empty() ? "" : (const void*) data.data(), (int) data.size());
            (decoded.isValid() && tesk::PluginProcessor::hasValidMagic (decoded) ? tally.accepted : tally.refused)++;

            // Comparing ValueTrees with == asks whether both refer to the same node, not whether
            // their contents match. A load that replaced the node, even with an equal one, would
            // leave holders of the old handle behind and fails here.
            ASSERT_EQ (p.pluginData.getChild (0), guiEvents) << "run " << run;
            ASSERT_EQ (p.pluginData.getChild (1), p.params) << "run " << run;
            ASSERT_EQ (p.guiEvents.getNumChildren(), 0) << "run " << run;
            ASSERT_TRUE (p.globalParams.isEquivalentTo (settings)) << "run " << run;

            // Now and then back to a known state, so later runs start from real values.
            if (run % 50 == 0)
                p.setStateInformation (good.getData(), (int) good.getSize());
        }

        EXPECT_GT (tally.accepted, 0) << "some mutations only change values and must still load";
        EXPECT_GT (tally.refused, 0);
        std::cout << (xml ? "xml" : "stream") << ": " << tally.accepted << " applied, " << tally.refused << " refused\n";

        // The instance still loads normally afterwards. (Merging never removes, so
        // properties that mutated states added stay.)
        p.setStateInformation (good.getData(), (int) good.getSize());
        const auto expected = tesk::decodeState (good.getData(), good.getSize()).getChildWithName (id::params);
        // Keeps the loop below from passing without having compared anything of substance.
        ASSERT_GT (expected.getNumProperties(), 2);
        for (int i = 0; i < expected.getNumProperties(); ++i)
        {
            const auto name = expected.getPropertyName (i);
            // Compared as text, because a value that went through XML is a string while the
            // instance may hold a number.
            EXPECT_EQ (p.params.getProperty (name).toString(), expected.getProperty (name).toString()) << name.toString();
        }
    }
}

// Builds a list of named states, each with one excess or malformation, then checks for every one
// that decoding refuses it, how much that allocated, and that loading it leaves the whole tree as
// it was.
TEST_F (StateFuzz, HostileDataIsRefusedBeforeJuceReadsIt)
{
    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    const auto addStream = [&] (const char* name, auto&& write)
    {
        juce::MemoryBlock block;
        {
            // The inner scope ends the stream before the block is copied into the list, because
            // its destructor trims the block to the bytes written.
            juce::MemoryOutputStream out (block, false);
            write (out);
        }
        cases.emplace_back (name, block);
    };

    addStream ("child count of 2^31 - 1", [] (auto& out) { startStream (out, 1).writeCompressedInt (0x7fffffff); });
    addStream ("property count of 2^31 - 1", [] (auto& out)
    {
        out.writeString ("plugindata");
        out.writeCompressedInt (0x7fffffff);
        out.writeString ("magic");
        juce::var ("Orvelle").writeToStream (out);
    });
    // The size claims 2,147,483,647 bytes while three follow. A reader that reserves memory by the
    // claimed size would run into the cap.
    addStream ("binary value claiming 2 GB", [] (auto& out)
    {
        startStream (out, 2).writeString ("blob");
        appendVarHeader (out, 0x7fffffff, 8);
        out.write ("abc", 3);
        out.writeCompressedInt (0);
    });
    addStream ("text value claiming 2 GB", [] (auto& out)
    {
        startStream (out, 2).writeString ("text");
        appendVarHeader (out, 0x7fffffff, 5);
        out.write ("abc", 4);
        out.writeCompressedInt (0);
    });
    addStream ("array of 2^31 - 1 elements", [] (auto& out)
    {
        startStream (out, 2).writeString ("list");
        // The size is a modest 10 here; the excess lies in the element count, behind which no
        // element follows.
        appendVarHeader (out, 10, 7);
        out.writeCompressedInt (0x7fffffff);
    });
    addStream ("arrays nested 100000 deep", [] (auto& out)
    {
        startStream (out, 2).writeString ("list");
        for (int i = 0; i < 100000; ++i)
        {
            // The 3 covers one marker byte and the two bytes of the count 1. Each level adds only
            // five bytes, so half a megabyte describes a depth that would cost a recursive reader
            // 100,000 nested calls.
            appendVarHeader (out, 3, 7);
            out.writeCompressedInt (1);
        }
        out.writeCompressedInt (0);
    });
    addStream ("negative child count", [] (auto& out) { startStream (out, 1).writeCompressedInt (-5); });
    addStream ("five-byte count", [] (auto& out)
    {
        // Written by hand in place of the child count: a length byte of 5 and five value bytes,
        // where writeCompressedInt produces four at most.
        startStream (out, 1).writeByte (5);
        out.write ("\xff\xff\xff\xff\xff", 5);
    });
    addStream ("nameless property", [] (auto& out)
    {
        startStream (out, 2).writeString ("");
        juce::var (1).writeToStream (out);
        out.writeCompressedInt (0);
    });
    // Writes the ten letters alone, so a search for the end of the string reaches the end of the
    // data.
    addStream ("type without its terminating zero", [] (auto& out) { out.write ("plugindata", 10); });
    addStream ("malformed UTF-8 in a name", [] (auto& out)
    {
        // The name ends after two bytes of a three-byte sequence. The terminating zero is written
        // separately, so the encoding is the only thing wrong with it.
        startStream (out, 2).write ("na\xe2\x82", 4);
        out.writeByte (0);
        juce::var (1).writeToStream (out);
        out.writeCompressedInt (0);
    });
    addStream ("overlong UTF-8 in a name", [] (auto& out)
    {
        startStream (out, 2).write ("n\xc0\xaf", 3);
        out.writeByte (0);
        juce::var (1).writeToStream (out);
        out.writeCompressedInt (0);
    });
    // Text values that are UTF-8 in form only.
    for (const auto& [what, utf8] : { std::pair<const char*, std::string> { "a surrogate in a text value", "\xed\xa0\x80" },
                                      std::pair<const char*, std::string> { "a code point above U+10FFFF in a text value", "\xf4\x90\x80\x80" } })
    {
        // The text is copied into the lambda under a new name because C++17 does not let a lambda
        // capture a structured binding directly.
        addStream (what, [text = utf8] (auto& out)
        {
            startStream (out, 2).writeString ("text");
            appendVarHeader (out, (int) text.size() + 2, 5); // the marker and the terminating zero
            out.write (text.c_str(), text.size() + 1);
            out.writeCompressedInt (0);
        });
    }
    cases.emplace_back ("nodes nested 100000 deep", nestedStream (100000));

    cases.emplace_back ("xml nested 1000000 deep", bytesOf (xmlState (nestedXml (1000000))));
    cases.emplace_back ("xml with 5000 nodes in a row",
                        bytesOf (xmlState (juce::String::repeatedString ("<n/>", 5000))));
    {
        juce::String attributes;
        for (int i = 0; i < 2000; ++i)
            attributes << " a" << i << "=\"1\"";
        cases.emplace_back ("xml node with 2000 attributes", bytesOf (xmlState ("<n" + attributes + "/>")));
    }
    // Both replacements depend on xmlState writing "?>" and "<params>"; if either were missing,
    // replace would silently leave the text alone. Expanded, the value has only 8 * 8 * 4 = 256
    // characters, so its size is no ground for refusal.
    cases.emplace_back ("xml entity expansion",
                        bytesOf (xmlState ("").replace ("?>", "?><!DOCTYPE plugindata [<!ENTITY a \"aaaaaaaa\">"
                                                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>")
                                     .replace ("<params>", "<params x=\"&b;&b;&b;&b;\">")));
    // Each of the 1,000 repeats holds one element and one run of text, which makes 2,000 nodes.
    cases.emplace_back ("xml with 2000 text elements", bytesOf (xmlState (juce::String::repeatedString ("<n/>x", 1000))));
    {
        const std::string overlong = "<?xml version=\"1.0\"?><plugindata magic=\"Orvelle\">\xc0\xbcparams/></plugindata>";
        cases.emplace_back ("xml with an overlong \"<\"", juce::MemoryBlock (overlong.data(), overlong.size()));
    }
    cases.emplace_back ("xml with an unterminated quote", bytesOf (xmlState ("<n a=\"1/>")));
    {
        auto withZero = bytesOf (xmlState ("<n a=\"x\"/>"));
        // The zero lies before the end of the text, so a reader that took it for a terminator
        // would see a document cut short.
        static_cast<char*> (withZero.getData())[withZero.getSize() - 20] = 0;
        cases.emplace_back ("xml with a zero byte", withZero);
    }
    {
        auto truncatedUtf8 = bytesOf (xmlState ("<n a=\"x\"/>"));
        truncatedUtf8.append ("\xf0\x9f", 2);
        cases.emplace_back ("xml ending inside a UTF-8 sequence", truncatedUtf8);
    }
    {
        juce::MemoryBlock large (20u * 1024u * 1024u, true);
        std::memcpy (large.getData(), "<?xml", 5);
        cases.emplace_back ("xml of 20 MB", large);
        juce::MemoryBlock largeStream (20u * 1024u * 1024u, true);
        juce::MemoryOutputStream out (largeStream, false);
        startStream (out, 1).writeCompressedInt (0);
        // The block is copied while the stream still exists. The stream's destructor cuts
        // largeStream to the few bytes written, and a copy taken after that would no longer be 20
        // MB.
        cases.emplace_back ("tree stream of 20 MB", largeStream);
    }

    FuzzProbe p (false);
    // Differs from the 0.5 the parameter was bound with, so a refused state that reset the
    // parameters would show in the comparison.
    p.params.setProperty (gainId, 0.3, nullptr);
    const auto before = p.pluginData.createCopy();
    const AddressSpaceCap cap (capMargin);

    // The check of the tree stream walks the bytes without allocating: a refusal that
    // allocated nothing came before JUCE's reader, which allocates for every node, name
    // and value it reads (the good state below does). The XML reader stops at the first
    // step beyond the bounds: what it allocated is bounded by them, not by the data.
    const auto allocationsToDecode = [] (const juce::MemoryBlock& data, bool& valid)
    {
        // Counts from here to the return. Arguments such as save (p) are evaluated before the call
        // and stay out of the count.
        const testutil::ScopedAllocationCounter counter;
        valid = tesk::decodeState (data.getData(), data.getSize()).isValid();
        return counter.count();
    };
    bool goodIsValid = false;
    // Also tests the counter itself: a count of zero for a refused stream means something only if
    // a good state gives a count well above it.
    EXPECT_GT (allocationsToDecode (save (p), goodIsValid), 10u);
    EXPECT_TRUE (goodIsValid);

    for (const auto& [name, data] : cases)
    {
        bool valid = true;
        const auto allocations = allocationsToDecode (data, valid);
        EXPECT_FALSE (valid) << name;
        if (testutil::mallocIsCounted())
        {
            // The size is checked first, so that memcmp does not read past a shorter block.
            const bool xml = data.getSize() >= 5 && std::memcmp (data.getData(), "<?xml", 5) == 0;
            if (xml)
                EXPECT_LT (allocations, 20000u) << name;
            else
                EXPECT_EQ (allocations, 0u) << name;
        }

        p.setStateInformation (data.getData(), (int) data.getSize());
        // All cases go into the same instance and are compared with the same copy, so a change
        // made by one case would make the later ones fail too.
        EXPECT_TRUE (p.pluginData.isEquivalentTo (before)) << name;
    }
}

// Tests the limits from the accepting side: a state exactly at a limit loads, one step beyond is
// refused where that is tried, and long real texts survive saving and loading in either format.
TEST_F (StateFuzz, BoundsLeaveRoomForEveryRealState)
{
    using namespace tesk::statelimits;

    // Nesting: the root counts as the first level.
    for (const bool xml : { true, false })
    {
        SCOPED_TRACE (xml ? "xml" : "tree stream");
        const auto encode = [xml] (int levels)
        {
            // One level fewer than asked, since the plugindata element is itself the first;
            // nestedStream counts its root already.
            if (xml)
                return bytesOf ("<?xml version=\"1.0\"?><plugindata magic=\"Orvelle\">" + nestedXml (levels - 1)
                                + "</plugindata>");
            return nestedStream (levels);
        };
        const auto deepest = encode (maxDepth);
        EXPECT_TRUE (tesk::decodeState (deepest.getData(), deepest.getSize()).isValid());
        const auto tooDeep = encode (maxDepth + 1);
        EXPECT_FALSE (tesk::decodeState (tooDeep.getData(), tooDeep.getSize()).isValid());
    }

    // Properties on one node.
    const auto withAttributes = [] (int count)
    {
        juce::ValueTree tree (id::plugindata);
        tree.setProperty (id::magic, "Orvelle", nullptr);
        // Starts at 1 because the magic is the first property: a count of 3 gives magic, p1 and
        // p2.
        for (int i = 1; i < count; ++i)
            tree.setProperty ("p" + juce::String (i), i, nullptr);
        return tree;
    };
    for (const bool xml : { true, false })
    {
        for (const auto& [count, accepted] : { std::pair { maxPropertiesPerNode, true }, std::pair { maxPropertiesPerNode + 1, false } })
        {
            juce::MemoryBlock block;
            {
                juce::MemoryOutputStream out (block, false);
                if (xml)
                    withAttributes (count).createXml()->writeTo (out);
                else
                    withAttributes (count).writeToStream (out);
            }
            EXPECT_EQ (tesk::decodeState (block.getData(), block.getSize()).isValid(), accepted)
                << (xml ? "xml " : "stream ") << count;
        }
    }

    // A long description full of characters that XML escapes loads.
    {
        FuzzProbe source (true);
        // 21 characters repeated 500 times, 10,500 in all. The substring in the check below
        // returns the whole text should the limit be higher than that.
        const auto description = juce::String::repeatedString ("line \"quoted\" & more\n", 500);
        source.params.setProperty (id::presetdesc, description, nullptr);
        const auto bytes = save (source);
        FuzzProbe target (true);
        target.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (target.params.getProperty (id::presetdesc).toString(), description.substring (0, maxDescriptionLength))
            << "a loaded description is cut to the length the editor's field takes";
    }

    // The longest description and preset name that a state can hold, in characters that
    // JUCE writes as references of 8 and 9 bytes and in quotation marks: the state
    // loads. (A CJK description of 5,800 characters, 17 kB, was refused.)
    for (const auto& alphabet : testutil::longestTextAlphabets)
    {
        SCOPED_TRACE (alphabet.name);
        FuzzProbe source (true);
        const auto name = testutil::longestPath (alphabet.character).substring (1);
        source.params.setProperty (id::progname, name, nullptr);
        const auto bytes = testutil::saveWithLongestDescription (source, alphabet.character, maxBytes);
        ASSERT_LE (bytes.getSize(), maxBytes);
        // Together with the check above, this proves that the state ends within 100 bytes of the
        // limit. A smaller state would load without testing the bound.
        ASSERT_GT (bytes.getSize(), maxBytes - 100);

        FuzzProbe target (true);
        target.setStateInformation (bytes.getData(), (int) bytes.getSize());
        // The expected text is read back from the source because the helper, not this test,
        // decides how long the description becomes.
        EXPECT_EQ (target.params.getProperty (id::presetdesc).toString(),
                   source.params.getProperty (id::presetdesc).toString().substring (0, maxDescriptionLength));
        EXPECT_TRUE (target.params.getProperty (id::progname).toString() == name);
    }

    // A real state with a long description, just below the size bound, loads.
    for (const bool xml : { true, false })
    {
        FuzzProbe source (xml);
        // The phrase has 12 characters, so leaving out 1,000 repeats keeps about 12,000 bytes free
        // for the rest of the state.
        const auto description = juce::String::repeatedString ("Lorem ipsum ", (int) (maxBytes / 12) - 1000);
        source.params.setProperty (id::presetdesc, description, nullptr);
        const auto bytes = save (source);
        ASSERT_LE (bytes.getSize(), maxBytes);
        ASSERT_GT (bytes.getSize(), maxBytes - 20000);

        FuzzProbe target (xml);
        target.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (target.params.getProperty (id::presetdesc).toString(), description.substring (0, maxDescriptionLength));
    }
}

// Fills the limits on nodes, values and text in three separate trees, writes each in both formats
// and checks that nothing was dropped on loading.
TEST_F (StateFuzz, StatesAtTheBoundsLoadWhole)
{
    using namespace tesk::statelimits;
    const auto root = []
    {
        juce::ValueTree tree (id::plugindata);
        tree.setProperty (id::magic, "Orvelle", nullptr);
        return tree;
    };

    // As many nodes as allowed with those of the instance's own state, all siblings of
    // one type: every path lookup walks them.
    const auto ownNodes = []
    {
        FuzzProbe p (true);
        const auto bytes = save (p);
        int count = 0;
        // Walks the tree with an explicit stack and counts every node, the root included.
        std::vector<juce::ValueTree> stack { tesk::decodeState (bytes.getData(), bytes.getSize()) };
        while (! stack.empty())
        {
            const auto node = stack.back();
            stack.pop_back();
            ++count;
            for (const auto& child : node)
                stack.push_back (child);
        }
        return count;
    }();
    // The root and params of the wide tree are already among the instance's own nodes. If those
    // are 10 and the limit is 1,000, then 990 siblings bring the merged state exactly to the
    // limit.
    const int wideCount = maxNodes - ownNodes;
    auto wide = root();
    juce::ValueTree wideParams (id::params);
    for (int i = 0; i < wideCount; ++i)
        wideParams.appendChild (juce::ValueTree ("n"), nullptr);
    wide.appendChild (wideParams, nullptr);

    // As many values as allowed, spread over full nodes: every property set searches its node.
    auto full = root();
    // One full node fewer than the limit allows leaves room for the magic and the instance's other
    // values. With limits of 4,096 and 256, that is 15 nodes and 3,840 values.
    for (int n = 0; n < maxValues / maxPropertiesPerNode - 1; ++n)
    {
        juce::ValueTree node ("n");
        for (int i = 0; i < maxPropertiesPerNode; ++i)
            node.setProperty ("p" + juce::String (i), i, nullptr);
        full.appendChild (node, nullptr);
    }

    // References count as one character each: an attribute of a million "&amp;" (5 MB).
    const auto ampersands = juce::String::repeatedString ("&", 1000000);
    auto escaped = root();
    juce::ValueTree escapedParams (id::params);
    escapedParams.setProperty ("text", ampersands, nullptr);
    escaped.appendChild (escapedParams, nullptr);

    const auto childrenOfType = [] (const juce::ValueTree& node, const juce::Identifier& type)
    {
        int count = 0;
        for (const auto& child : node)
            count += child.hasType (type) ? 1 : 0;
        return count;
    };

    // Iterates over pointers so the loop body can tell by address which tree it has and choose the
    // matching check.
    for (const auto* tree : { &wide, &full, &escaped })
    {
        for (const bool xml : { true, false })
        {
            SCOPED_TRACE (juce::String (tree == &wide ? "wide " : tree == &full ? "full " : "escaped ") + (xml ? "xml" : "stream"));
            juce::MemoryBlock block;
            {
                juce::MemoryOutputStream out (block, false);
                if (xml)
                    tree->createXml()->writeTo (out);
                else
                    tree->writeToStream (out);
            }
            // A new instance for every combination, so nodes merged from one state do not count
            // towards the next.
            FuzzProbe p (xml);
            p.setStateInformation (block.getData(), (int) block.getSize());

            // Everything the state holds has arrived.
            if (tree == &wide)
            {
                EXPECT_EQ (childrenOfType (p.params, "n"), wideCount);
            }
            else if (tree == &full)
            {
                // An assertion, because the lines below take the last child to be one of the
                // loaded nodes.
                ASSERT_EQ (childrenOfType (p.pluginData, "n"), maxValues / maxPropertiesPerNode - 1);
                const auto last = p.pluginData.getChild (p.pluginData.getNumChildren() - 1);
                EXPECT_EQ (last.getNumProperties(), maxPropertiesPerNode);
                // Property number i holds the value i, so the last one shows that the node arrived
                // to its end. The cast to int reads both the text that XML yields and the number
                // from a stream.
                EXPECT_EQ ((int) last.getProperty ("p" + juce::String (maxPropertiesPerNode - 1)), maxPropertiesPerNode - 1);
            }
            else
            {
                EXPECT_EQ (p.params.getProperty ("text").toString(), ampersands);
            }
        }
    }
}

