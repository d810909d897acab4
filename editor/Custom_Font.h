#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// The one typeface every text of the editor and panels is drawn with
// (Nunito Sans, condensed bold), made on the first call from the TrueType data
// compiled into the plug-in and shared by the whole process afterwards.
// Safe to call from any thread.
juce::Typeface::Ptr getCustomFont();

// A font of that typeface at the given height in pixels.
juce::Font custom_font (float height);

// The embedded TrueType data getCustomFont() is made from.
struct Custom_Font_Data
{
    const void* data = nullptr;
    size_t size = 0;
};
Custom_Font_Data custom_font_data();
