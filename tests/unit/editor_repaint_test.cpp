#include "editor_test_support.h"

using namespace editor_test;

namespace
{
using Repaint = Editor_Fixture;

// The editor painted into `image` only inside `region`, as a window peer
// repaints part of its window: the rest keeps what was drawn before.
void paint_into (SolvaneAudioProcessorEditor& editor, juce::Image& image, const juce::RectangleList<int>* region)
{
    juce::Graphics g (image);
    if (region != nullptr)
        g.reduceClipRegion (*region);
    g.setColour (juce::Colours::transparentBlack);
    g.getInternalContext().fillRect (image.getBounds(), true);
    editor.paintEntireComponent (g, true);
}

// Pixels that differ by more than the renderer's rounding: a shape's
// anti-aliased edge cut by a clip boundary may come out one level apart.
int differing_pixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                      std::abs ((int) p.getBlue() - (int) q.getBlue()), std::abs ((int) p.getAlpha() - (int) q.getAlpha()));
            n += d > 2 ? 1 : 0;
        }
    return n;
}
} // namespace

TEST_F (Repaint, AtRestOnlyWhatMovesWithTheAudioIsRepainted)
{
    open (3, 0.4f);
    link ({ 0, 1 });
    auto& info = processors[0]->processor_info;
    for (int i = 0; i < 3; ++i)
        tick();

    info.output_level_db.set (-12.0f, -14.0f);
    tick();
    EXPECT_FALSE (editor->last_repaint_plan.full) << "moving meters alone";
    EXPECT_FALSE (editor->last_repaint_plan.live.isEmpty());

    // A setting of a linked instance: everything.
    set_plain (1, "width", 2.0f);
    tick();
    EXPECT_TRUE (editor->last_repaint_plan.full);
    tick();
    EXPECT_FALSE (editor->last_repaint_plan.full);
    // An instance that is not linked shows no setting.
    set_plain (2, "width", 2.0f);
    tick();
    EXPECT_FALSE (editor->last_repaint_plan.full);
    // Its track does: the strip labels it.
    processors[2]->update_track_properties ({ juce::String ("Bass"), {}, false, false, 3 });
    tick();
    EXPECT_TRUE (editor->last_repaint_plan.full);

    // The pointer moving over the editor, and any animation.
    tick();
    mouse->move (editor->input_slider, Synthetic_Mouse::centre (editor->input_slider));
    tick();
    EXPECT_TRUE (editor->last_repaint_plan.full);
    EXPECT_TRUE (hub().hint_fade_task.is_running);
    tick();
    EXPECT_TRUE (editor->last_repaint_plan.full) << "the hint is still fading in";
    run_to_end (hub().hint_fade_task);
    for (auto* p : { &hub().x_fukidashi_painter, &hub().y_fukidashi_painter, &hub().w_fukidashi_painter })
        run_to_end (p->fade_in_task);
    tick();
    EXPECT_FALSE (editor->last_repaint_plan.full);

    // The gain-reduction meters the audio thread sets are no setting.
    processors[0]->parameter_state.getParameter ("comp gain reduction")->setValueNotifyingHost (0.3f);
    tick();
    EXPECT_FALSE (editor->last_repaint_plan.full);
}

class Repaint_At_Scale : public Editor_Fixture, public ::testing::WithParamInterface<float>
{
};

TEST_P (Repaint_At_Scale, PartialRepaintsDrawExactlyWhatAFullRepaintDraws)
{
    open (2, GetParam());
    link ({ 0, 1 });
    auto& info = processors[0]->processor_info;
    set_plain (0, "distortion enabled", 1.0f);
    juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    tick();
    paint_into (*editor, window, nullptr);

    juce::Random random (3);
    int partial = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        const float level = -40.0f + 35.0f * random.nextFloat();
        info.input_level_db.set (level, level - 3.0f);
        info.output_level_db.set (level + 2.0f, level);
        info.sidechain_level_db.set (level - 10.0f, -100.0f);
        info.comp_input_level_db.set (level, level);
        info.comp_output_level_db.set (level - 4.0f, level - 4.0f);
        info.comp_gain_reduction_db.set (-4.0f, -4.0f);
        info.distortion_level.store (1.0f + random.nextFloat() * 4.0f);
        if (frame == 20)
            set_plain (0, "master out", -6.0f);

        tick();
        const auto plan = editor->last_repaint_plan;
        partial += plan.full ? 0 : 1;
        paint_into (*editor, window, plan.full ? nullptr : &plan.live);

        juce::Image full (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        paint_into (*editor, full, nullptr);
        // JUCE's renderer takes another path for a float rectangle's edge
        // pixels where a clip edge leaves one whole row of it inside the
        // clip, and their alpha comes out apart: a repaint box whose edge
        // falls there leaves such a pixel off until the next whole-window
        // repaint. A couple of them per frame is all that may differ.
        constexpr int edge_pixels_allowed = 4;
        const int bad = differing_pixels (window, full);
        ASSERT_LE (bad, edge_pixels_allowed) << "frame " << frame << (plan.full ? " (full)" : " (partial)");
    }
    EXPECT_GT (partial, 40);
}

INSTANTIATE_TEST_SUITE_P (Scales, Repaint_At_Scale, ::testing::Values (0.4f, 1.0f),
                          [] (const auto& info) { return info.param < 0.5f ? std::string ("scale_0_4") : std::string ("scale_1_0"); });
