/*
 * Turns the embedded TrueType bytes into one typeface on first use, then builds each requested
 * font from it.
 */
#include "editor/Custom_Font.h"

#include <Solvane_Font_Data.h>

Custom_Font_Data custom_font_data()
{
    return { Solvane_Font_Data::NunitoSansCondensedBold_ttf,
             static_cast<size_t> (Solvane_Font_Data::NunitoSansCondensedBold_ttfSize) };
}

juce::Typeface::Ptr getCustomFont()
{
    // A function-local static: made exactly once even when the first calls race.
    static const juce::Typeface::Ptr typeface = []
    {
        const auto font = custom_font_data();
        return juce::Typeface::createSystemTypefaceFor (font.data, font.size);
    }();
    // Returning copies a reference-counted pointer, so callers share one typeface object.
    return typeface;
}

juce::Font custom_font (float height)
{
    return juce::Font (getCustomFont()).withHeight (height);
}
