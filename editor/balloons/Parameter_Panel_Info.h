/*
 * Defines the records that say where a balloon's tail and ellipse lie, the conversion between
 * their affinity units and editor pixels, and a set of preset records. Each record holds a resting
 * geometry and a current one; `make` starts them equal, `move_tip_to` shifts only the current one,
 * and drawing uses the current one. The presets are constants without a parameter ID, meant to be
 * copied, with `with_id` supplying the ID.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// Balloon geometry is kept in affinity units: design units shifted by
// (1218.1, 121.9). A point (a, b) lies at editor pixel ((a - 1218.1) s, (b - 121.9) s).
namespace Affinity
{
inline constexpr float X = 1218.1f;
inline constexpr float Y = 121.9f;

// For example, (1334.7, 803.3) at scale 0.5 gives (116.6 * 0.5, 681.4 * 0.5), that is (58.3,
// 340.7).
inline juce::Point<float> to_pixels (juce::Point<float> a, float s) { return { (a.x - X) * s, (a.y - Y) * s }; }
inline juce::Rectangle<float> to_pixels (juce::Rectangle<float> a, float s)
{
    // Only the position is shifted by the origin; width and height are just scaled.
    return { (a.getX() - X) * s, (a.getY() - Y) * s, a.getWidth() * s, a.getHeight() * s };
}
inline juce::Point<float> from_pixels (juce::Point<float> p, float s) { return { p.x / s + X, p.y / s + Y }; }
} // namespace Affinity

// The balloon and value-typing record of one editable value.
struct Parameter_Panel_Info
{
    // While this is empty the balloon draws nothing and the typing box refuses to open.
    juce::String parameter_id;
    // The resting position of the tail, given as the top-left corner of its unrotated box.
    // Rotation happens about the box's centre, so the visible apex lies elsewhere.
    juce::Point<float> fukidashi_point;
    // Degrees counter-clockwise from a tail pointing straight up. A magnitude above 90 also makes
    // the ellipse grow upwards when rows are added.
    float fukidashi_angle = 0.0f;
    juce::Rectangle<float> elipse_bounds_in_affinity;
    // The current pair is what the balloon and the typing box are placed by; changing only the
    // resting pair moves nothing on screen.
    juce::Point<float> current_fukidashi_point;
    juce::Rectangle<float> current_elipse_bounds;
    // From the tip to the ellipse's top-left corner. It has to match the other fields, or the
    // ellipse jumps at the next `move_tip_to`.
    juce::Point<float> elipse_offset;
    // True prints parameter values in the balloon, false the parameter's name.
    bool show_linked_values = false;

    // A record at rest: current tip and ellipse equal to the given ones.
    static Parameter_Panel_Info make (juce::Point<float> tip, float angle, juce::Rectangle<float> ellipse, const juce::String& id = {})
    {
        Parameter_Panel_Info p;
        p.parameter_id = id;
        p.fukidashi_point = tip;
        p.fukidashi_angle = angle;
        p.elipse_bounds_in_affinity = ellipse;
        p.current_fukidashi_point = tip;
        p.current_elipse_bounds = ellipse;
        // For the attack preset this is (1334.7 - 1480.8, 803.3 - 851.9) = (-146.1, -48.6).
        p.elipse_offset = ellipse.getPosition() - tip;
        return p;
    }

    // Returns a changed copy and leaves this record alone, so one constant preset can serve
    // several parameters. The current geometry and the flag are copied too.
    Parameter_Panel_Info with_id (const juce::String& id) const
    {
        auto p = *this;
        p.parameter_id = id;
        return p;
    }

    // Moves the drawn tip, keeping the ellipse at its offset.
    void move_tip_to (juce::Point<float> tip)
    {
        current_fukidashi_point = tip;
        // Placed from the fixed offset, not by adding up movements, so repeated moves do not
        // drift. With the attack preset, a tip at (1500, 900) puts the ellipse at (1353.9, 851.4);
        // its size and the resting fields stay as they were.
        current_elipse_bounds.setPosition (tip + elipse_offset);
    }

    // Copies the geometry of another record, keeping this one's ID and flag.
    void copy_geometry_from (const Parameter_Panel_Info& o)
    {
        // Fields are copied one by one, so a geometry field added to the struct must be added here
        // as well. The current position is taken over too, which moves this balloon to wherever
        // the other one is now.
        fukidashi_point = o.fukidashi_point;
        fukidashi_angle = o.fukidashi_angle;
        elipse_bounds_in_affinity = o.elipse_bounds_in_affinity;
        current_fukidashi_point = o.current_fukidashi_point;
        current_elipse_bounds = o.current_elipse_bounds;
        elipse_offset = o.elipse_offset;
    }
};

// Every balloon ellipse is 369.9 x 118.4 affinity units.
namespace Fukidashi_Geometry
{
inline constexpr float ELLIPSE_W = 369.9f;
inline constexpr float ELLIPSE_H = 118.4f;
// `x` and `y` are the top-left corner, not the centre.
inline juce::Rectangle<float> ellipse_at (float x, float y) { return { x, y, ELLIPSE_W, ELLIPSE_H }; }
} // namespace Fukidashi_Geometry

// The presets further down copy these rectangles when they are built, so each must be defined
// before the preset that uses it.
inline const juce::Rectangle<float> comp_attack_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (1334.7f, 803.3f);
inline const juce::Rectangle<float> comp_release_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (1736.2f, 803.3f);
inline const juce::Rectangle<float> comp_output_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2165.2f, 806.9f);
inline const juce::Rectangle<float> comp_mix_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2326.0f, 844.3f);
inline const juce::Rectangle<float> comp_sc_eq_pad_gain_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2093.1f, 1024.0f);
inline const juce::Rectangle<float> comp_sc_eq_pad_freq_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (1969.0f, 836.6f);
inline const juce::Rectangle<float> comp_sc_eq_pad_q_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (1822.3f, 1173.0f);
inline const juce::Rectangle<float> comp_gate_ext_sc_mix_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2500.8f, 898.0f);
inline const juce::Rectangle<float> comp_gate_lr_link_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2500.8f, 749.1f);
inline const juce::Rectangle<float> comp_gate_final_output_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2829.2f, 975.0f);
inline const juce::Rectangle<float> input_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2881.0f, 545.5f);
inline const juce::Rectangle<float> lr_balance_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2912.0f, 832.0f);
inline const juce::Rectangle<float> output_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2810.0f, 1441.6f);
inline const juce::Rectangle<float> eq_gain_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (1820.1f, 1443.0f);
inline const juce::Rectangle<float> eq_freq_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (1622.8f, 1203.6f);
inline const juce::Rectangle<float> eq_q_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2511.8f, 1563.4f);
inline const juce::Rectangle<float> eq_stereo_balance_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2506.0f, 1306.9f);
inline const juce::Rectangle<float> eq_stereo_mode_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2591.5f, 1540.6f);
inline const juce::Rectangle<float> eq_shape_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2524.0f, 1230.2f);
inline const juce::Rectangle<float> eq_output_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (2835.0f, 1247.4f);
inline const juce::Rectangle<float> module_button_fukidashi_elipse_bounds_in_affinity = Fukidashi_Geometry::ellipse_at (1919.0f, 328.6f);
// Also in affinity units, although the name does not say so: at scale 1 its corner falls on pixel
// (169.0, 1469.1).
inline const juce::Rectangle<float> track_button_fukidashi_elipse_bounds = Fukidashi_Geometry::ellipse_at (1387.1f, 1591.0f);

// A negative angle turns the tail clockwise, here to point down and to the right, with most of the
// ellipse left of the tip.
inline const Parameter_Panel_Info comp_gate_attack_fukidashi = Parameter_Panel_Info::make ({ 1480.8f, 851.9f }, -148.4f, comp_attack_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info comp_gate_release_fukidashi = Parameter_Panel_Info::make ({ 1790.1f, 848.6f }, 142.4f, comp_release_fukidashi_elipse_bounds_in_affinity);
// The presets at 152.6 degrees share an offset of about (-41, -45.3) from tip to ellipse. Moving
// one of them means shifting its tip and its rectangle by the same amount, or the tail parts from
// the ellipse.
inline const Parameter_Panel_Info comp_gate_output_fukidashi = Parameter_Panel_Info::make ({ 2206.3f, 852.2f }, 152.6f, comp_output_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info comp_gate_mix_fukidashi = Parameter_Panel_Info::make ({ 2367.0f, 889.6f }, 152.6f, comp_mix_fukidashi_elipse_bounds_in_affinity);
// At 75.3 degrees the tail points left and slightly up, so the ellipse sits to the right of the
// control. Being under 90, it grows downwards.
inline const Parameter_Panel_Info comp_gate_sc_eq_pad_gain_fukidashi = Parameter_Panel_Info::make ({ 2082.4f, 1019.8f }, 75.3f, comp_sc_eq_pad_gain_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info comp_gate_sc_eq_pad_freq_fukidashi = Parameter_Panel_Info::make ({ 2010.0f, 881.9f }, 152.6f, comp_sc_eq_pad_freq_fukidashi_elipse_bounds_in_affinity);
// At 21.7 degrees the tail points up and a little left, with the ellipse below the control.
inline const Parameter_Panel_Info comp_gate_sc_eq_pad_q_fukidashi = Parameter_Panel_Info::make ({ 1995.9f, 1131.9f }, 21.7f, comp_sc_eq_pad_q_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info comp_gate_ext_sc_mix_fukidashi = Parameter_Panel_Info::make ({ 2541.9f, 943.3f }, 152.6f, comp_gate_ext_sc_mix_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info comp_gate_lr_link_fukidashi = Parameter_Panel_Info::make ({ 2541.9f, 794.4f }, 152.6f, comp_gate_lr_link_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info comp_gate_final_output_fukidashi = Parameter_Panel_Info::make ({ 2870.3f, 1020.3f }, 152.6f, comp_gate_final_output_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info eq_gain_fukidashi = Parameter_Panel_Info::make ({ 1809.0f, 1443.7f }, 75.3f, eq_gain_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info eq_freq_fukidashi = Parameter_Panel_Info::make ({ 1663.8f, 1248.9f }, 152.6f, eq_freq_fukidashi_elipse_bounds_in_affinity);
inline const Parameter_Panel_Info eq_q_fukidashi = Parameter_Panel_Info::make ({ 2684.4f, 1532.3f }, 21.7f, eq_q_fukidashi_elipse_bounds_in_affinity);
// Points up and to the right, from an ellipse that hangs below the tip and grows downwards.
inline const Parameter_Panel_Info module_button_fukidashi = Parameter_Panel_Info::make ({ 2175.0f, 300.5f }, -45.9f, module_button_fukidashi_elipse_bounds_in_affinity);
// At 80.5 degrees the tail is almost level and points left.
inline const Parameter_Panel_Info track_button_fukidashi = Parameter_Panel_Info::make ({ 1376.2f, 1590.7f }, 80.5f, track_button_fukidashi_elipse_bounds);
