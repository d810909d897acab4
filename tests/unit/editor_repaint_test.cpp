#include "tests/support/editor_test_support.h"

using namespace editor_test;

namespace
{
using Repaint = Editor_Fixture;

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
    // The fades ended between two ticks: their last step still needs its
    // frame.
    tick();
    EXPECT_TRUE (editor->last_repaint_plan.full);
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

//==============================================================================
// Balloons lie over whatever the editor draws, the meters and the rest that
// moves with the audio among it: a repaint of any part redraws them there.
struct Balloon_Case
{
    float scale;
    bool loud;
};

void PrintTo (const Balloon_Case& c, std::ostream* os) { *os << "scale " << c.scale << (c.loud ? ", loud" : ", silent"); }

class Balloons_In_Repaints : public Editor_Fixture, public ::testing::WithParamInterface<Balloon_Case>
{
protected:
    void every_module_on()
    {
        for (const char* id : { "eqtopenabled", "eqbotenabled", "compenabled", "gateenabled", "distortion enabled" })
            set_plain (0, id, 1.0f);
    }

    // Where nothing but the editor itself takes the pointer: entering it
    // hides every balloon.
    juce::Point<float> background() const
    {
        for (float y = 0.3f; y < 0.9f; y += 0.01f)
        {
            const juce::Point<float> p ((float) editor->getWidth() - 3.0f, y * (float) editor->getHeight());
            if (editor->getComponentAt (p.toInt()) == editor.get())
                return p;
        }
        ADD_FAILURE() << "no bare background on the right edge";
        return {};
    }

    std::vector<Fukidashi_Painter*> shown_balloons()
    {
        std::vector<Fukidashi_Painter*> out;
        for (auto* p : { &hub().x_fukidashi_painter, &hub().y_fukidashi_painter, &hub().w_fukidashi_painter })
            if (p->panel_info != nullptr && p->panel_info->parameter_id.isNotEmpty())
                out.push_back (p);
        return out;
    }

    // Every component of the shown view that shows a balloon when the
    // pointer rests on its centre (module selectors left out: entering one
    // shows another module).
    std::vector<juce::Component*> balloon_controls()
    {
        std::vector<juce::Component*> all, out;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                all.push_back (child);
                collect (*child);
            }
        };
        collect (*editor);
        const auto rest = background();
        for (auto* c : all)
        {
            if (! c->isShowing() || c->getWidth() < 3 || c->getHeight() < 3
                || dynamic_cast<Control_Module_Base::Module_Selector*> (c) != nullptr)
                continue;
            const auto centre = editor->getLocalPoint (c, Synthetic_Mouse::centre (*c));
            if (editor->getComponentAt (centre.toInt()) != c)
                continue;
            mouse->move (*editor, rest);
            mouse->move (*editor, centre);
            if (! shown_balloons().empty())
                out.push_back (c);
        }
        mouse->move (*editor, rest);
        return out;
    }

    void publish (int frame)
    {
        auto& info = processors.front()->processor_info;
        if (GetParam().loud)
            publish_audio (info, frame);
        else
            publish_silence (info);
    }

    // The ellipse the painter draws for its record, in editor pixels.
    juce::Rectangle<int> ellipse_of (const Fukidashi_Painter& p) const
    {
        const float s = editor->editor_children.communication_module->resize_scale;
        const auto& info = *p.shown_panel_info;
        const auto e = Affinity::to_pixels (info.current_elipse_bounds, s);
        const float h = 80.0f * s + 30.6f * 1.3f * s;
        const bool grows_up = std::abs (info.fukidashi_angle) > 90.0f;
        return juce::Rectangle<float> (e.getX(), grows_up ? e.getBottom() - h : e.getY(), e.getWidth(), h).toNearestInt();
    }

    // Columns across the middle of the ellipse without a black pixel: a
    // repaint that drew what lies beneath without the balloon.
    static int columns_without_black (const juce::Image& image, juce::Rectangle<int> ellipse)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int missing = 0;
        const int inset = ellipse.getWidth() / 6;
        for (int x = ellipse.getX() + inset; x < ellipse.getRight() - inset; ++x)
        {
            if (x < 0 || x >= image.getWidth())
                continue;
            bool black = false;
            for (int y = juce::jmax (0, ellipse.getY()); y < juce::jmin (image.getHeight(), ellipse.getBottom()) && ! black; ++y)
            {
                const auto c = data.getPixelColour (x, y);
                black = c.getRed() < 0x20 && c.getGreen() < 0x20 && c.getBlue() < 0x20;
            }
            missing += black ? 0 : 1;
        }
        return missing;
    }
};

TEST_P (Balloons_In_Repaints, AreWholeInEveryRepaintOverEveryPartOfTheEditor)
{
    std::srand (7);
    open (1, GetParam().scale);
    every_module_on();
    int checked = 0;
    for (const int module : { 2, 3, 0 })
    {
        SCOPED_TRACE ("module " + std::to_string (module));
        show_module (module);
        tick();
        const auto controls = balloon_controls();
        EXPECT_GT (controls.size(), 8u);
        for (auto* control : controls)
        {
            SCOPED_TRACE (typeid (*control).name() + std::string (" at ") + control->getBoundsInParent().toString().toStdString());
            const auto centre = editor->getLocalPoint (control, Synthetic_Mouse::centre (*control));
            mouse->move (*editor, background());
            mouse->move (*editor, centre);
            for (auto* p : { &hub().x_fukidashi_painter, &hub().y_fukidashi_painter, &hub().w_fukidashi_painter })
            {
                run_to_end (p->fade_in_task);
                run_to_end (p->fade_out_task);
                if (p->is_hide_pending())
                    p->finish_hide();
            }
            run_to_end (hub().hint_fade_task);
            settle_panels();

            juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            publish (0);
            tick();
            paint_into (*editor, window, nullptr);
            int partial = 0;
            for (int frame = 1; frame <= 6; ++frame)
            {
                publish (frame);
                tick();
                const auto plan = editor->last_repaint_plan;
                partial += plan.full ? 0 : 1;
                paint_into (*editor, window, plan.full ? nullptr : &plan.live);
            }
            EXPECT_GE (partial, 4) << "the balloon's own view repaints only what moves";

            const auto balloons = shown_balloons();
            ASSERT_FALSE (balloons.empty());
            for (auto* p : balloons)
            {
                ASSERT_EQ (p->getAlpha(), 1.0f);
                const auto ellipse = ellipse_of (*p);
                EXPECT_EQ (columns_without_black (window, ellipse), 0)
                    << "balloon \"" << p->name << "\" at " << ellipse.toString() << " has a band through it";
            }
            juce::Image full (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            paint_into (*editor, full, nullptr);
            // The analyser's trace falls a step with every paint that finds
            // no new block: it moves between any two paints.
            if (GetParam().loud && module < 2)
            {
                const auto analyser = editor->eq_control_modules[module]->panel_bounds.getSmallestIntegerContainer();
                window.clear (analyser);
                full.clear (analyser);
            }
            EXPECT_LE (differing_pixels (window, full), 4);
            ++checked;
        }
    }
    EXPECT_GT (checked, 30);
}

INSTANTIATE_TEST_SUITE_P (ScalesAndLevels, Balloons_In_Repaints,
                          ::testing::Values (Balloon_Case { 0.4f, false }, Balloon_Case { 0.4f, true }, Balloon_Case { 1.0f, false },
                                             Balloon_Case { 1.0f, true }),
                          [] (const auto& info) {
                              return std::string (info.param.scale < 0.5f ? "scale_0_4" : "scale_1_0")
                                   + (info.param.loud ? "_loud" : "_silent");
                          });
