/*
 * Checks the embedded typeface from three sides: the raw bytes from custom_font_data(), the shared
 * object from getCustomFont(), and the sized fonts from custom_font(). read_sfnt turns the bytes
 * into a directory of tables for the format checks, while glyph_outline and outline_area turn
 * loaded glyphs into shapes that can be compared and measured. The race test makes its first calls
 * in a child process, because getCustomFont() may already have been called in this one.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "editor/Custom_Font.h"

namespace
{
// The sfnt table directory of the embedded font, tag -> (offset, length).
struct Sfnt
{
    juce::uint32 version = 0;
    std::map<juce::String, std::pair<size_t, size_t>> tables;
};

juce::uint32 be32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
juce::uint16 be16 (const juce::uint8* p) { return juce::ByteOrder::bigEndianShort (p); }

// Returns early when the header or the directory would run past the data. Too little data gives
// version 0 and no tables; a directory that does not fit gives the version but no tables, so
// callers see missing tags instead of a read out of bounds.
Sfnt read_sfnt (const Custom_Font_Data& font)
{
    Sfnt sfnt;
    const auto* bytes = static_cast<const juce::uint8*> (font.data);
    if (font.data == nullptr || font.size < 12)
        return sfnt;
    sfnt.version = be32 (bytes);
    const size_t count = be16 (bytes + 4);
    // The header takes 12 bytes and each record 16, so ten tables need 172 bytes before the first
    // record may be read.
    if (12 + 16 * count > font.size)
        return sfnt;
    for (size_t i = 0; i < count; ++i)
    {
        const auto* record = bytes + 12 + 16 * i;
        const juce::String tag (reinterpret_cast<const char*> (record), 4);
        // Bytes 4 to 7 of a record, the checksum, are skipped. A repeated tag overwrites the
        // earlier entry.
        sfnt.tables[tag] = { be32 (record + 8), be32 (record + 12) };
    }
    return sfnt;
}

juce::Path glyph_outline (juce::juce_wchar c)
{
    juce::Path path;
    getCustomFont()->getOutlineForGlyph (static_cast<int> (c), path);
    return path;
}

// Area enclosed by a glyph outline, in the typeface's normalised units.
float outline_area (const juce::Path& path)
{
    // Flattened at 1000x so the default tolerance is fine for unit-sized glyphs.
    const float scale = 1000.0f;
    juce::PathFlatteningIterator it (path, juce::AffineTransform::scale (scale));
    double twice_area = 0.0;
    // Each flattened edge adds the cross product of its ends, so a closed contour sums to twice
    // its signed area and a hole wound the other way subtracts. A unit square becomes 1000 by
    // 1000, sums to 2,000,000, and comes out as 1 after the halving and the division by scale
    // squared.
    while (it.next())
        twice_area += static_cast<double> (it.x1) * it.y2 - static_cast<double> (it.x2) * it.y1;
    return static_cast<float> (std::abs (twice_area) / 2.0) / (scale * scale);
}

// The reference ratios in the geometry test belong to this exact string, so changing it means
// measuring them again.
const juce::String ui_text = "EQ1 Comp Gate -INF dB Hz 0123456789%";

bool racing_first_calls_agree()
{
    constexpr int thread_count = 8;
    std::atomic<int> waiting { thread_count };
    std::vector<juce::Typeface*> seen (thread_count, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back ([&, t]
        {
            // The count reaches zero when the last thread arrives, which releases all eight at
            // nearly the same moment. Each then writes its own element of the presized vector, so
            // no lock is needed.
            waiting.fetch_sub (1);
            while (waiting.load() > 0) {}
            seen[(size_t) t] = getCustomFont().get();
        });
    for (auto& thread : threads)
        thread.join();
    for (auto* face : seen)
        if (face == nullptr || face != getCustomFont().get())
            return false;
    return true;
}
} // namespace

TEST (Custom_Font, EmbeddedDataIsAStaticBoldCondensedTrueTypeFont)
{
    const auto font = custom_font_data();
    ASSERT_NE (font.data, nullptr);
    ASSERT_GT (font.size, 10000u);

    const auto sfnt = read_sfnt (font);
    EXPECT_EQ (sfnt.version, 0x00010000u) << "not TrueType outlines";
    for (const char* tag : { "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "OS/2", "post" })
        EXPECT_EQ (sfnt.tables.count (tag), 1u) << tag;
    for (const char* tag : { "fvar", "gvar", "CFF ", "CFF2" })
        EXPECT_EQ (sfnt.tables.count (tag), 0u) << tag;
    for (const auto& [tag, place] : sfnt.tables)
        EXPECT_LE (place.first + place.second, font.size) << tag;

    const auto* bytes = static_cast<const juce::uint8*> (font.data);
    ASSERT_EQ (sfnt.tables.count ("OS/2"), 1u);
    ASSERT_EQ (sfnt.tables.count ("head"), 1u);
    const auto* os2 = bytes + sfnt.tables.at ("OS/2").first;
    const auto* head = bytes + sfnt.tables.at ("head").first;
    EXPECT_EQ (be16 (os2 + 4), 700) << "usWeightClass";
    EXPECT_EQ (be16 (os2 + 6), 3) << "usWidthClass (condensed)";
    EXPECT_NE (be16 (os2 + 62) & 0x20, 0) << "fsSelection bold";
    EXPECT_NE (be16 (head + 44) & 0x01, 0) << "macStyle bold";
}

// Runs in a fresh process, so the threads below really make the first calls.
TEST (Custom_Font_Death, RacingFirstCallsAllGetTheSameTypeface)
{
    const std::string style = GTEST_FLAG_GET (death_test_style);
    GTEST_FLAG_SET (death_test_style, "threadsafe");   // re-executes the binary instead of forking this process
    EXPECT_EXIT (std::_Exit (racing_first_calls_agree() ? 0 : 1), ::testing::ExitedWithCode (0), "");
    GTEST_FLAG_SET (death_test_style, style);
}

TEST (Custom_Font, TypefaceLoadsOnceAndNamesItself)
{
    const auto first = getCustomFont();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (getCustomFont().get(), first.get());
    EXPECT_EQ (getCustomFont().get(), first.get());
    EXPECT_EQ (first->getName(), "Nunito Sans");
    EXPECT_EQ (first->getStyle(), "Condensed Bold");
    EXPECT_GT (first->getAscent(), 0.5f);
    EXPECT_GT (first->getDescent(), 0.1f);
}

TEST (Custom_Font, EveryTextCharacterHasItsOwnGlyph)
{
    // A missing character is drawn with the font's .notdef glyph; two
    // characters the font certainly lacks show what that looks like.
    const auto notdef = glyph_outline (0x4e00);
    ASSERT_EQ (notdef.toString(), glyph_outline (0xac00).toString());

    juce::String text = ui_text;
    for (juce::juce_wchar c = 0x21; c < 0x7f; ++c)
        text += juce::String::charToString (c);

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == ' ')
        {
            // A space has an empty outline, so its advance width is tested instead.
            EXPECT_GT (getCustomFont()->getStringWidth (" "), 0.1f);
            continue;
        }
        const auto outline = glyph_outline (c);
        EXPECT_FALSE (outline.isEmpty()) << juce::String::charToString (c);
        EXPECT_NE (outline.toString(), notdef.toString()) << juce::String::charToString (c);
    }
}

// Geometry against references from instances of the same variable font:
// text advance / cap height is 23.7 at wdth 75, 26.1 at 87.5 and 28.4 at 100;
// stem of "I" / cap height is 0.134 at wght 600, 0.166 at 700, 0.202 at 800.
TEST (Custom_Font, GlyphsAreCondensedAndBold)
{
    const auto face = getCustomFont();
    ASSERT_NE (face, nullptr);
    const float cap_height = glyph_outline ('H').getBounds().getHeight();
    ASSERT_GT (cap_height, 0.3f);

    // Both lengths are in the same normalised units, so the ratio does not depend on a font size.
    // The upper bound 24.9 is halfway between the 23.7 and 26.1 references.
    const float width_ratio = face->getStringWidth (ui_text) / cap_height;
    EXPECT_GT (width_ratio, 22.5f);
    EXPECT_LT (width_ratio, 24.9f) << "wider than a condensed cut";

    const auto stem = glyph_outline ('I');
    const float stem_ratio = outline_area (stem) / stem.getBounds().getHeight() / cap_height;
    EXPECT_GT (stem_ratio, 0.150f) << "lighter than bold";
    EXPECT_LT (stem_ratio, 0.184f) << "heavier than bold";
}

TEST (Custom_Font, FontHelperKeepsTheTypefaceAtEveryHeight)
{
    const float reference_width = custom_font (10.0f).getStringWidthFloat (ui_text);
    ASSERT_GT (reference_width, 0.0f);
    for (const float height : { 10.0f, 25.4f * 1.3f, 31.4f * 1.3f * 0.5f, 120.0f })
    {
        const auto font = custom_font (height);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_EQ (font.getTypefacePtr().get(), getCustomFont().get()) << height;
        EXPECT_EQ (font.withHeight (height * 2.0f).getTypefacePtr().get(), getCustomFont().get()) << height;
        // Width has to scale linearly with height, within 1 percent: at 120 the expected width is
        // 12 times the reference.
        EXPECT_NEAR (font.getStringWidthFloat (ui_text), reference_width * height / 10.0f, 0.01f * reference_width * height / 10.0f) << height;
    }
}
