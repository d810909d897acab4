/*
 * Saves a plug-in instance to the host's memory block and restores it from there. Saving copies
 * the parameter tree to XML, adds the module order, editor selections and shared view settings as
 * attributes of the root element, and wraps it in JUCE's binary XML form. Restoring first checks
 * header, length, parse result and root tag, and returns with nothing changed if one of them
 * fails. Extra attributes are then checked one by one and go into the record and the shared
 * module, each under its own lock. The parameter tree comes last, followed by a pass that brings
 * the parameters' normalised values in line with it.
 */
#include "processor/PluginProcessor.h"

namespace Attribute
{
// These names are keys in saved sessions: after a rename, older states no longer supply the order
// and the current one stays.
juce::String module_order (int k) { return "module" + juce::String (k); }
juce::String eq_module_selected_band_index (int m) { return "eq_module_" + juce::String (m) + "_selected_band_index"; }
} // namespace Attribute

namespace
{
constexpr juce::uint32 STATE_MAGIC = 0x21324356; // "VC2!"
// No real state comes anywhere near this; anything larger is not ours.
constexpr int MAX_STATE_BYTES = 16 * 1024 * 1024;
// The selector strip never has more positions than this.
constexpr int MAX_STRIP_POSITIONS = 4096;
constexpr float MIN_RESIZE_SCALE = 659.0f / 2199.0f;
constexpr float MAX_RESIZE_SCALE = 1.0f;
constexpr float MIN_SCROLL_Y = -25.0f * 88.40001f;

// Reads a decimal integer the way the state has always been read: leading
// white space and a sign are accepted, reading stops at the first other
// character, and no digits give 0.
int read_int (const juce::String& text)
{
    return text.getIntValue();
}

// Returns false only for a count outside 0 to 4096, tested before the reserve so a corrupt number
// can't ask for huge memory. A missing count gives an empty list and true, which clears the
// caller's list. Missing items read as 0 and values are clamped: a count of 3 with "5", no second
// item and "9000" gives 5, 0, 4095.
bool read_list (const juce::XmlElement& xml, const juce::String& count_name, const juce::String& item_prefix,
                std::vector<int>& out)
{
    out.clear();
    const int count = xml.hasAttribute (count_name) ? read_int (xml.getStringAttribute (count_name)) : 0;
    if (count < 0 || count > MAX_STRIP_POSITIONS)
        return false;
    out.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const auto name = item_prefix + juce::String (i);
        const int v = xml.hasAttribute (name) ? read_int (xml.getStringAttribute (name)) : 0;
        out.push_back (juce::jlimit (0, MAX_STRIP_POSITIONS - 1, v));
    }
    return true;
}

bool is_permutation_of_modules (const int order[4])
{
    // The range test must come before the lookup, as it keeps the index inside this array. Four
    // distinct values from 0 to 3 use each one once, so {0, 1, 1, 3} fails at its second 1.
    bool seen[4] {};
    for (int k = 0; k < 4; ++k)
    {
        if (order[k] < 0 || order[k] > 3 || seen[order[k]])
            return false;
        seen[order[k]] = true;
    }
    return true;
}
} // namespace

void SolvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameter_state.copyState();
    std::unique_ptr<juce::XmlElement> xml (state.createXml());
    if (xml == nullptr)
        return;

    auto& info = processor_info;
    auto& cm = *communication_module;
    // The shared module serves every instance in the process, so its lists must not change between
    // writing their count and their items.
    const juce::ScopedLock sl (cm.lock);

    for (int k = 0; k < 4; ++k)
        xml->setAttribute (Attribute::module_order (k), info.module_order[k]);
    for (int m = 0; m < 2; ++m)
        xml->setAttribute (Attribute::eq_module_selected_band_index (m), info.eq_selected_band_index[m]);
    xml->setAttribute ("last_button_index", info.last_button_index);
    // Attributes of an earlier restore stay in the parameter tree and are saved again. The count
    // hides leftovers: after five entries shrink to two, items 2 to 4 may still be in the XML but
    // are not read.
    xml->setAttribute ("num_new_lines", (int) cm.new_lines.size());
    for (size_t i = 0; i < cm.new_lines.size(); ++i)
        xml->setAttribute ("button_i_to_go_to_new_line" + juce::String ((int) i), cm.new_lines[i]);
    xml->setAttribute ("num_new_lines_by_user", (int) cm.new_lines_by_user.size());
    for (size_t i = 0; i < cm.new_lines_by_user.size(); ++i)
        xml->setAttribute ("button_i_to_go_to_new_line_by_user" + juce::String ((int) i), cm.new_lines_by_user[i]);
    xml->setAttribute ("last_resize_scale", (double) cm.resize_scale);
    xml->setAttribute ("last_select_buttons_scroll_y_in_aff", (double) cm.select_buttons_scroll_y);
    xml->setAttribute ("last_show_hint", cm.show_hint ? 1 : 0);
    xml->setAttribute ("last_sort_buttons_by_track_order", cm.sort_buttons_by_track_order ? 1 : 0);

    copyXmlToBinary (*xml, destData);
}

void SolvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The header takes 8 bytes, four for the magic number and four for the text length, so a
    // usable blob must be longer.
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > MAX_STATE_BYTES)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != STATE_MAGIC)
        return;
    const auto stored = (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + 4);
    // A length that runs past the data means the blob was cut short.
    if (stored == 0 || (juce::uint64) stored > (juce::uint64) (sizeInBytes - 8))
        return;

    // Stops at the first zero byte or after the stored length, whichever comes first, so the read
    // stays inside the block.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8),
                                              (int) juce::jmin ((size_t) stored, strnlen (reinterpret_cast<const char*> (bytes + 8), stored)));
    // JUCE's parser is lenient; a document it had to guess at is not ours.
    juce::XmlDocument document (text);
    std::unique_ptr<juce::XmlElement> xml (document.getDocumentElement());
    if (document.getLastParseError().isNotEmpty() || xml == nullptr)
        return;
    // It also accepts a root that is never closed: such text was cut short.
    const auto tail = text.trimEnd();
    // A root without children may end in "/>"; otherwise the text has to end with the root's own
    // closing tag.
    const bool closed = (xml->getNumChildElements() == 0 && tail.endsWith ("/>"))
                        || tail.endsWithIgnoreCase ("</" + xml->getTagName() + ">");
    if (! closed)
        return;
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameter_state.state.getType().toString()))
        return;

    auto& info = processor_info;
    auto& cm = *communication_module;

    // Module order is used as indexes into the modules: take it only when it
    // is a permutation of the four of them.
    int order[4];
    bool have_order = true;
    for (int k = 0; k < 4; ++k)
    {
        const auto name = Attribute::module_order (k);
        // A missing entry falls back to the current order, and the mix is then checked as a whole:
        // a lone module0 of 2 over 0, 1, 2, 3 gives 2, 1, 2, 3, which is rejected.
        order[k] = xml->hasAttribute (name) ? read_int (xml->getStringAttribute (name)) : info.module_order[k];
    }
    have_order = is_permutation_of_modules (order);

    std::vector<int> new_lines, new_lines_by_user;
    const bool lines_ok = read_list (*xml, "num_new_lines", "button_i_to_go_to_new_line", new_lines);
    const bool user_lines_ok = read_list (*xml, "num_new_lines_by_user", "button_i_to_go_to_new_line_by_user", new_lines_by_user);

    {
        // The callback lock keeps an audio block from running on a half-copied order.
        const juce::ScopedLock cl (getCallbackLock());
        if (have_order)
            std::copy (order, order + 4, info.module_order);
    }

    for (int m = 0; m < 2; ++m)
    {
        const auto name = Attribute::eq_module_selected_band_index (m);
        if (xml->hasAttribute (name))
            info.eq_selected_band_index[m] = juce::jlimit (0, 5, read_int (xml->getStringAttribute (name)));
    }

    {
        const juce::ScopedLock sl (cm.lock);
        if (xml->hasAttribute ("last_button_index"))
            info.last_button_index = juce::jlimit (-1, MAX_STRIP_POSITIONS - 1, read_int (xml->getStringAttribute ("last_button_index")));
        if (lines_ok)
            cm.new_lines = std::move (new_lines);
        if (user_lines_ok)
            cm.new_lines_by_user = std::move (new_lines_by_user);

        auto read_float = [&xml] (const char* name, float current, float lo, float hi) {
            if (! xml->hasAttribute (name))
                return current;
            const auto v = (float) xml->getDoubleAttribute (name, current);
            // Infinity and NaN keep the current value, since a clamp can't be relied on to remove
            // NaN. Finite values are limited, so a scale of 1.7 becomes 1.0.
            return std::isfinite (v) ? juce::jlimit (lo, hi, v) : current;
        };
        cm.resize_scale = read_float ("last_resize_scale", cm.resize_scale, MIN_RESIZE_SCALE, MAX_RESIZE_SCALE);
        cm.select_buttons_scroll_y = read_float ("last_select_buttons_scroll_y_in_aff", cm.select_buttons_scroll_y, MIN_SCROLL_Y, 0.0f);
        cm.show_hint = xml->getBoolAttribute ("last_show_hint", cm.show_hint);
        cm.sort_buttons_by_track_order = xml->getBoolAttribute ("last_sort_buttons_by_track_order", cm.sort_buttons_by_track_order);
    }

    parameter_state.replaceState (juce::ValueTree::fromXml (*xml));
    // Has to follow replaceState, because it reads the settings just restored.
    settle_restored_values();
}

void SolvaneAudioProcessor::settle_restored_values()
{
    for (auto* parameter : getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (p == nullptr)
            continue;
        const auto* setting = parameter_state.getRawParameterValue (p->paramID);
        if (setting == nullptr)
            continue;
        // For an on/off parameter with setting 1 but a normalised value still at 0.7, this gives
        // 1, so the host is told 1. Parameters that already match send nothing.
        const float v = p->convertTo0to1 (setting->load());
        // The setting itself did not change, only the value read for it:
        // the modules' listeners have nothing new to hear.
        if (p->getValue() != v)
            p->setValueNotifyingHost (v);
    }
}
