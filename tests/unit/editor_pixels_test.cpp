// Whole-editor images of the views a user keeps open, compared pixel by
// pixel with reference images rendered once before the drawing code was
// made cheaper: caching and skipping must leave every pixel as it was.
//
// The references live in $SOLVANE_PIXEL_REFERENCE_DIR (by default under the
// build folder's test output). A view without a reference image records one
// and passes; delete the images to record new ones after a deliberate change
// of what is drawn. Each run writes its own images (and a difference image
// of any view that fails) beside the build's other test output.

#include <cmath>
#include <cstdlib>
#include <functional>

#include "tests/support/editor_test_support.h"
#include "processor/Processor_Info.h"

using namespace editor_test;

namespace
{
// The renderer may round an edge pixel one or two levels apart; a handful of
// such pixels is all a view may differ by.
constexpr int max_channel_difference = 2;
constexpr int max_differing_pixels = 8;

juce::File reference_dir()
{
    if (const char* d = std::getenv ("SOLVANE_PIXEL_REFERENCE_DIR"); d != nullptr && *d != 0)
        return juce::File (juce::String (d));
    return juce::File (SOLVANE_TEST_OUTPUT_DIR).getChildFile ("editor-pixels").getChildFile ("reference");
}

juce::File output_dir()
{
    return juce::File (SOLVANE_TEST_OUTPUT_DIR).getChildFile ("editor-pixels");
}

bool write_png (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

struct Comparison
{
    int differing = 0;
    int worst = 0;
    juce::Image diff;
};

Comparison compare (const juce::Image& reference, const juce::Image& drawn)
{
    Comparison c;
    c.diff = juce::Image (juce::Image::RGB, drawn.getWidth(), drawn.getHeight(), true, juce::SoftwareImageType());
    const juce::Image::BitmapData a (reference, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (drawn, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
        {
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
            const int d = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                      std::abs ((int) p.getBlue() - (int) q.getBlue()), std::abs ((int) p.getAlpha() - (int) q.getAlpha()));
            if (d > 0)
            {
                ++c.differing;
                c.worst = juce::jmax (c.worst, d);
                c.diff.setPixelAt (x, y, d > max_channel_difference ? juce::Colours::red : juce::Colours::yellow);
            }
        }
    return c;
}

void set (SolvaneAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.parameter_state.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Every module on, both equalisers with all their bands in mixed shapes and
// stereo modes, two of them acting on both channels of a pair.
void every_module_on (SolvaneAudioProcessor& p)
{
    for (const char* m : { "eqtop", "eqbot" })
    {
        set (p, juce::String (m) + "enabled", 1.0f);
        for (int b = 0; b < 6; ++b)
        {
            const auto band = juce::String (m) + juce::String (b + 1);
            set (p, band + "enabled", b == 4 && m[2] == 't' ? 0.0f : 1.0f);
            set (p, band + "shape", (float) ((b + (m[2] == 'b' ? 3 : 0)) % 7));
            set (p, band + "stereo mode", (float) (b % 5));
            set (p, band + "gain", (float) (b * 3 - 7));
            set (p, band + "q", 0.5f + 0.4f * (float) b);
        }
        set (p, juce::String (m) + "2balance", 0.5f);
        set (p, juce::String (m) + "4balance", -0.4f);
    }
    set (p, "compenabled", 1.0f);
    set (p, "compthreshold", -24.0f);
    set (p, "gateenabled", 1.0f);
    set (p, "gatethreshold", -50.0f);
    set (p, "distortion enabled", 1.0f);
}

enum class View
{
    compressor,
    eq1,
    eq2_off,
    gate,
    strip16,
    balloon,
    bypassed
};

struct Case
{
    const char* name;
    View view;
    float scale;
};

class Pixels : public Editor_Fixture, public ::testing::WithParamInterface<Case>
{
protected:
    // The view at rest after a few frames of moving audio.
    juce::Image render_view (const Case& c)
    {
        // Particles draw on std::rand.
        std::srand (20261219);
        const int instances = c.view == View::strip16 ? 16 : c.view == View::balloon ? 3 : 1;
        open (instances, c.scale);
        for (auto& p : processors)
            every_module_on (*p);
        auto& info = processors.front()->processor_info;
        info.eq_selected_band_index[0] = 1;
        info.eq_selected_band_index[1] = 3;

        if (c.view == View::strip16)
        {
            registry().new_lines = { 8 };
            for (int i = 0; i < instances; ++i)
            {
                Track_Properties t;
                t.name = juce::String ("Track ") + juce::String (i + 1);
                t.index = i;
                processors[(size_t) i]->update_track_properties (t);
            }
            link ({ 0, 1, 2, 3 }, { 3 });
        }
        if (c.view == View::bypassed)
            set (*processors.front(), "bypass", 0.0f);
        if (c.view == View::eq2_off)
        {
            set (*processors.front(), "eqbotenabled", 0.0f);
            set (*processors.front(), "compenabled", 0.0f);
        }

        // Which panel of a pair was shown last is remembered across editors:
        // the same history before every view.
        int frame = 0;
        for (int module : { 2, 0 })
        {
            show_module (module);
            publish_audio (processors.front()->processor_info, frame++);
            render();
        }
        show_module (c.view == View::eq1 ? 0 : c.view == View::eq2_off ? 1 : c.view == View::gate ? 3 : 2);
        info.mark_changed();

        if (c.view == View::balloon)
        {
            link ({ 0, 1, 2 }, { 2 });
            auto& slider = editor->comp_panel.attack_slider;
            mouse->move (slider, Synthetic_Mouse::centre (slider));
            run_to_end (hub().hint_fade_task);
            for (auto* p : { &hub().x_fukidashi_painter, &hub().y_fukidashi_painter, &hub().w_fukidashi_painter })
                run_to_end (p->fade_in_task);
        }

        juce::Image image;
        for (int i = 0; i < 8; ++i)
        {
            publish_audio (processors.front()->processor_info, frame++);
            image = render();
        }
        return image;
    }
};

TEST_P (Pixels, ViewIsDrawnAsItsReferenceImage)
{
    const auto& c = GetParam();
    const auto image = render_view (c);
    ASSERT_TRUE (image.isValid());
    const juce::String name (c.name);
    write_png (image, output_dir().getChildFile (name + ".png"));

    const auto ref_file = reference_dir().getChildFile (name + ".png");
    if (! ref_file.existsAsFile())
    {
        ASSERT_TRUE (write_png (image, ref_file)) << ref_file.getFullPathName();
        std::printf ("recorded %s\n", ref_file.getFullPathName().toRawUTF8());
        return;
    }
    const auto reference = juce::ImageFileFormat::loadFrom (ref_file);
    ASSERT_TRUE (reference.isValid()) << ref_file.getFullPathName();
    ASSERT_EQ (reference.getWidth(), image.getWidth());
    ASSERT_EQ (reference.getHeight(), image.getHeight());

    const auto result = compare (reference.convertedToFormat (juce::Image::ARGB), image.convertedToFormat (juce::Image::ARGB));
    if (result.differing > 0)
        write_png (result.diff, output_dir().getChildFile (name + "-diff.png"));
    EXPECT_LE (result.worst, max_channel_difference) << result.differing << " pixels differ";
    EXPECT_LE (result.differing, max_differing_pixels) << "worst by " << result.worst;
}

const Case cases[] {
    { "compressor_0_4", View::compressor, 0.4f }, { "compressor_1_0", View::compressor, 1.0f },
    { "eq1_0_4", View::eq1, 0.4f },               { "eq1_1_0", View::eq1, 1.0f },
    { "eq2_off_0_4", View::eq2_off, 0.4f },       { "eq2_off_1_0", View::eq2_off, 1.0f },
    { "gate_0_4", View::gate, 0.4f },             { "gate_1_0", View::gate, 1.0f },
    { "strip16_0_4", View::strip16, 0.4f },       { "strip16_1_0", View::strip16, 1.0f },
    { "balloon_0_4", View::balloon, 0.4f },       { "balloon_1_0", View::balloon, 1.0f },
    { "bypassed_0_4", View::bypassed, 0.4f },     { "bypassed_1_0", View::bypassed, 1.0f },
};

INSTANTIATE_TEST_SUITE_P (Views, Pixels, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
} // namespace
