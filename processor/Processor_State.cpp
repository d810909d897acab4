#include "processor/PluginProcessor.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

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
// Our largest text (every parameter and both line-break lists full, some
// 360 KB) fits in this with room to spare.
constexpr size_t MAX_STATE_TEXT_BYTES = 1024 * 1024;
// The root and its "PARAM" entries.
constexpr int MAX_STATE_DEPTH = 2;
// Beside each parameter's "value", its normalised value: an on/off one may
// sit between its steps, and hosts expect it back. Builds that do not know
// the attribute ignore it.
const char* const NORMALISED_VALUE = "normalised_value";

bool is_xml_space (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_name_char (char c)
{
    return ! (is_xml_space (c) || c == '<' || c == '>' || c == '/' || c == '=' || c == '"' || c == '\'' || c == '&' || c == '?' || c == '!');
}

// Past a reference at `at` ('&'), if it is one a JUCE writer could have put
// there: the five predefined ones and short character references. Anything
// else could only name a declared entity.
size_t skip_reference (std::string_view t, size_t at)
{
    constexpr size_t LONGEST = 10; // "#x10FFFF" and its ';'
    const auto semicolon = t.find (';', at + 1);
    if (semicolon == std::string_view::npos || semicolon - at > LONGEST)
        return std::string_view::npos;
    const auto name = t.substr (at + 1, semicolon - at - 1);
    const auto digits = [&name] (size_t from, bool hex) {
        if (name.size() <= from)
            return false;
        for (size_t k = from; k < name.size(); ++k)
            if (hex ? ! std::isxdigit ((unsigned char) name[k]) : ! std::isdigit ((unsigned char) name[k]))
                return false;
        return true;
    };
    bool known = false;
    if (! name.empty() && name[0] == '#')
        known = (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) ? digits (2, true) : digits (1, false);
    else
        for (const auto* predefined : { "amp", "lt", "gt", "quot", "apos" })
            known = known || juce::String (juce::CharPointer_UTF8 (name.data()), name.size()).equalsIgnoreCase (predefined);
    return known ? semicolon + 1 : std::string_view::npos;
}

// Whether a state's text holds only markup our own saves could have written:
// no document type or entity declaration, only the references above, no
// element deeper than MAX_STATE_DEPTH, every element closed by its own name.
// XML parsers expand declared entities and nest elements by recursion, so
// this runs first, in one pass without any.
bool is_plain_state_text (std::string_view t)
{
    if (t.size() > MAX_STATE_TEXT_BYTES)
        return false;
    constexpr auto npos = std::string_view::npos;
    const auto starts = [&t] (size_t at, std::string_view s) { return t.substr (at, s.size()) == s; };
    const auto past = [&t] (size_t from, std::string_view end) {
        const auto k = t.find (end, from);
        return k == npos ? npos : k + end.size();
    };
    const auto skip_space = [&t] (size_t k) {
        while (k < t.size() && is_xml_space (t[k]))
            ++k;
        return k;
    };
    const auto name_end = [&t] (size_t k) {
        while (k < t.size() && is_name_char (t[k]))
            ++k;
        return k;
    };

    std::string_view open[MAX_STATE_DEPTH];
    int depth = 0;
    size_t i = 0;
    while (i < t.size())
    {
        if (t[i] == '&')
            i = skip_reference (t, i);
        else if (t[i] != '<')
            ++i;
        else if (starts (i, "<?"))
            i = past (i + 2, "?>");
        else if (starts (i, "<!--"))
            i = past (i + 4, "-->");
        else if (starts (i, "<![CDATA["))
            i = depth > 0 ? past (i + 9, "]]>") : npos;
        else if (starts (i, "<!"))
            return false; // a document type, or a declaration of its own
        else if (starts (i, "</"))
        {
            const auto end = name_end (i + 2);
            if (depth == 0 || t.substr (i + 2, end - i - 2) != open[depth - 1])
                return false;
            const auto k = skip_space (end);
            if (k >= t.size() || t[k] != '>')
                return false;
            --depth;
            i = k + 1;
        }
        else
        {
            if (depth == MAX_STATE_DEPTH)
                return false;
            auto k = name_end (i + 1);
            const auto name = t.substr (i + 1, k - i - 1);
            if (name.empty())
                return false;
            for (;;)
            {
                const auto before = k;
                k = skip_space (k);
                if (k >= t.size())
                    return false;
                if (t[k] == '>')
                {
                    open[depth++] = name;
                    i = k + 1;
                    break;
                }
                if (starts (k, "/>"))
                {
                    i = k + 2;
                    break;
                }
                // name="value" or name='value', after white space
                const auto attribute_end = name_end (k);
                if (k == before || attribute_end == k)
                    return false;
                k = skip_space (attribute_end);
                if (k >= t.size() || t[k] != '=')
                    return false;
                k = skip_space (k + 1);
                if (k >= t.size() || (t[k] != '"' && t[k] != '\''))
                    return false;
                const auto close = t.find (t[k], k + 1);
                if (close == npos)
                    return false;
                for (auto v = k + 1; v < close;)
                {
                    if (t[v] == '<')
                        return false;
                    v = t[v] == '&' ? skip_reference (t, v) : v + 1;
                    if (v == npos || v > close)
                        return false;
                }
                k = close + 1;
            }
        }
        if (i == npos)
            return false;
    }
    return depth == 0;
}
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

// A value the state gives in the parameter's own units that is not a number
// keeps the parameter as it is, normalised value and all; one outside the
// range is brought to the nearer end. Listeners, hosts and later saves see
// only what comes of this.
void repair_values (juce::XmlElement& xml, juce::AudioProcessorValueTreeState& state)
{
    for (auto* entry : xml.getChildIterator())
    {
        auto* p = state.getParameter (entry->getStringAttribute ("id"));
        if (p == nullptr || ! entry->hasAttribute ("value"))
            continue;
        const auto v = (float) entry->getDoubleAttribute ("value");
        const auto& range = p->getNormalisableRange();
        if (! std::isfinite (v))
        {
            entry->setAttribute ("value", (double) state.getRawParameterValue (p->paramID)->load());
            entry->setAttribute (NORMALISED_VALUE, (double) p->getValue());
        }
        else if (v < range.start || v > range.end)
            entry->setAttribute ("value", (double) juce::jlimit (range.start, range.end, v));
    }
}

bool is_permutation_of_modules (const int order[4])
{
    bool seen[4] {};
    for (int k = 0; k < 4; ++k)
    {
        if (order[k] < 0 || order[k] > 3 || seen[order[k]])
            return false;
        seen[order[k]] = true;
    }
    return true;
}

// What a state sets besides the parameters: the instance's module order,
// selected bands and place in the strip, and the layout every editor of the
// process shares. An entry left empty leaves its field as it is.
struct Restored_Layout
{
    std::optional<int> module_order[4];
    std::optional<int> eq_selected_band_index[2];
    std::optional<int> last_button_index;
    std::optional<std::vector<int>> new_lines, new_lines_by_user;
    std::optional<float> resize_scale, select_buttons_scroll_y;
    std::optional<bool> show_hint, sort_buttons_by_track_order;

    // A later restore's entries replace this one's.
    void take_over (const Restored_Layout& later)
    {
        const auto over = [] (auto& mine, const auto& theirs) {
            if (theirs)
                mine = theirs;
        };
        for (int k = 0; k < 4; ++k)
            over (module_order[k], later.module_order[k]);
        for (int m = 0; m < 2; ++m)
            over (eq_selected_band_index[m], later.eq_selected_band_index[m]);
        over (last_button_index, later.last_button_index);
        over (new_lines, later.new_lines);
        over (new_lines_by_user, later.new_lines_by_user);
        over (resize_scale, later.resize_scale);
        over (select_buttons_scroll_y, later.select_buttons_scroll_y);
        over (show_hint, later.show_hint);
        over (sort_buttons_by_track_order, later.sort_buttons_by_track_order);
    }
};

Restored_Layout read_layout (const juce::XmlElement& xml)
{
    Restored_Layout l;
    const auto read_int_attribute = [&xml] (const juce::String& name) -> std::optional<int> {
        if (! xml.hasAttribute (name))
            return std::nullopt;
        return read_int (xml.getStringAttribute (name));
    };
    for (int k = 0; k < 4; ++k)
        l.module_order[k] = read_int_attribute (Attribute::module_order (k));
    for (int m = 0; m < 2; ++m)
        if (const auto band = read_int_attribute (Attribute::eq_module_selected_band_index (m)))
            l.eq_selected_band_index[m] = juce::jlimit (0, 5, *band);
    if (const auto button = read_int_attribute ("last_button_index"))
        l.last_button_index = juce::jlimit (-1, MAX_STRIP_POSITIONS - 1, *button);

    std::vector<int> lines;
    if (read_list (xml, "num_new_lines", "button_i_to_go_to_new_line", lines))
        l.new_lines = std::move (lines);
    if (read_list (xml, "num_new_lines_by_user", "button_i_to_go_to_new_line_by_user", lines))
        l.new_lines_by_user = std::move (lines);

    const auto read_float = [&xml] (const char* name, float lo, float hi) -> std::optional<float> {
        if (! xml.hasAttribute (name))
            return std::nullopt;
        const auto v = (float) xml.getDoubleAttribute (name);
        if (! std::isfinite (v))
            return std::nullopt;
        return juce::jlimit (lo, hi, v);
    };
    l.resize_scale = read_float ("last_resize_scale", MIN_RESIZE_SCALE, MAX_RESIZE_SCALE);
    l.select_buttons_scroll_y = read_float ("last_select_buttons_scroll_y_in_aff", MIN_SCROLL_Y, 0.0f);
    for (auto [name, field] : { std::pair { "last_show_hint", &l.show_hint },
                                std::pair { "last_sort_buttons_by_track_order", &l.sort_buttons_by_track_order } })
        if (xml.hasAttribute (name))
            *field = xml.getBoolAttribute (name);
    return l;
}

// The module order a layout gives over `current`: used as indexes into the
// modules, so taken only when it is a permutation of the four of them.
std::array<int, 4> module_order_of (const Restored_Layout* l, const int current[4])
{
    std::array<int, 4> order;
    for (int k = 0; k < 4; ++k)
        order[(size_t) k] = l != nullptr && l->module_order[k] ? *l->module_order[k] : current[k];
    if (! is_permutation_of_modules (order.data()))
        std::copy (current, current + 4, order.begin());
    return order;
}

void apply_layout (SolvaneAudioProcessor& processor, const Restored_Layout& l)
{
    auto& info = processor.processor_info;
    auto& cm = *processor.communication_module;
    {
        const auto order = module_order_of (&l, info.module_order);
        const juce::ScopedLock cl (processor.getCallbackLock());
        std::copy (order.begin(), order.end(), info.module_order);
    }
    for (int m = 0; m < 2; ++m)
        if (l.eq_selected_band_index[m])
            info.eq_selected_band_index[m] = *l.eq_selected_band_index[m];

    const juce::ScopedLock sl (cm.lock);
    if (l.last_button_index)
        info.last_button_index = *l.last_button_index;
    if (l.new_lines)
        cm.new_lines = *l.new_lines;
    if (l.new_lines_by_user)
        cm.new_lines_by_user = *l.new_lines_by_user;
    if (l.resize_scale)
        cm.resize_scale = *l.resize_scale;
    if (l.select_buttons_scroll_y)
        cm.select_buttons_scroll_y = *l.select_buttons_scroll_y;
    if (l.show_hint)
        cm.show_hint = *l.show_hint;
    if (l.sort_buttons_by_track_order)
        cm.sort_buttons_by_track_order = *l.sort_buttons_by_track_order;
}
// The state's root attributes, from the fields or from what a restore on
// another thread left for the message thread.
void write_layout (SolvaneAudioProcessor& processor, juce::XmlElement& xml, const Restored_Layout* r)
{
    auto& info = processor.processor_info;
    auto& cm = *processor.communication_module;
    // What a restore on another thread set, while the message thread has it still to come.
    const auto or_restored = [r] (auto member, const auto& live) {
        return r != nullptr && (r->*member) ? *(r->*member) : live;
    };
    const juce::ScopedLock sl (cm.lock);

    const auto order = module_order_of (r, info.module_order);
    for (int k = 0; k < 4; ++k)
        xml.setAttribute (Attribute::module_order (k), order[(size_t) k]);
    for (int m = 0; m < 2; ++m)
        xml.setAttribute (Attribute::eq_module_selected_band_index (m),
                           r != nullptr && r->eq_selected_band_index[m] ? *r->eq_selected_band_index[m] : info.eq_selected_band_index[m]);
    xml.setAttribute ("last_button_index", or_restored (&Restored_Layout::last_button_index, info.last_button_index));
    const auto new_lines = or_restored (&Restored_Layout::new_lines, cm.new_lines);
    xml.setAttribute ("num_new_lines", (int) new_lines.size());
    for (size_t i = 0; i < new_lines.size(); ++i)
        xml.setAttribute ("button_i_to_go_to_new_line" + juce::String ((int) i), new_lines[i]);
    const auto new_lines_by_user = or_restored (&Restored_Layout::new_lines_by_user, cm.new_lines_by_user);
    xml.setAttribute ("num_new_lines_by_user", (int) new_lines_by_user.size());
    for (size_t i = 0; i < new_lines_by_user.size(); ++i)
        xml.setAttribute ("button_i_to_go_to_new_line_by_user" + juce::String ((int) i), new_lines_by_user[i]);
    xml.setAttribute ("last_resize_scale", (double) or_restored (&Restored_Layout::resize_scale, cm.resize_scale.load()));
    xml.setAttribute ("last_select_buttons_scroll_y_in_aff", (double) or_restored (&Restored_Layout::select_buttons_scroll_y, cm.select_buttons_scroll_y));
    xml.setAttribute ("last_show_hint", or_restored (&Restored_Layout::show_hint, cm.show_hint) ? 1 : 0);
    xml.setAttribute ("last_sort_buttons_by_track_order", or_restored (&Restored_Layout::sort_buttons_by_track_order, cm.sort_buttons_by_track_order) ? 1 : 0);
}
} // namespace

// Editors read the layout on the message thread, unlocked, while they lay
// out and paint; a host may restore on any thread. A restore elsewhere hands
// the layout to the message thread, and until it is there a save writes it
// as restored.
class Layout_Handoff final : private juce::AsyncUpdater
{
public:
    explicit Layout_Handoff (SolvaneAudioProcessor& p) : processor (p) {}
    ~Layout_Handoff() override { cancelPendingUpdate(); }

    void restore (const Restored_Layout& l)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        const bool here = mm == nullptr || mm->isThisTheMessageThread();
        {
            const juce::ScopedLock sl (lock);
            if (waiting)
                waiting->take_over (l);
            else
                waiting = l;
            if (here)
                apply_waiting();
        }
        if (! here)
            triggerAsyncUpdate();
    }

    // Runs `read` with the layout still to come (null when none), while no
    // layout is being applied.
    template <typename Read>
    void read (Read&& read) const
    {
        const juce::ScopedLock sl (lock);
        read (waiting ? &*waiting : nullptr);
    }

private:
    void handleAsyncUpdate() override
    {
        const juce::ScopedLock sl (lock);
        apply_waiting();
    }

    void apply_waiting()
    {
        if (waiting)
            apply_layout (processor, *waiting);
        waiting.reset();
    }

    SolvaneAudioProcessor& processor;
    juce::CriticalSection lock;
    std::optional<Restored_Layout> waiting;
};

std::shared_ptr<Layout_Handoff> SolvaneAudioProcessor::make_layout_handoff (SolvaneAudioProcessor& p)
{
    return std::make_shared<Layout_Handoff> (p);
}

void SolvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameter_state.copyState();
    std::unique_ptr<juce::XmlElement> xml (state.createXml());
    if (xml == nullptr)
        return;

    // Meters are the audio thread's readings, not settings.
    for (auto* entry : xml->getChildIterator())
        if (auto* p = parameter_state.getParameter (entry->getStringAttribute ("id")); p != nullptr && p->getCategory() < juce::AudioProcessorParameter::inputMeter)
            entry->setAttribute (NORMALISED_VALUE, (double) p->getValue());

    layout_handoff->read ([this, &xml] (const Restored_Layout* r) { write_layout (*this, *xml, r); });
    copyXmlToBinary (*xml, destData);
}

void SolvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > MAX_STATE_BYTES)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != STATE_MAGIC)
        return;
    const auto stored = (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + 4);
    // A length that runs past the data means the blob was cut short.
    if (stored == 0 || (juce::uint64) stored > (juce::uint64) (sizeInBytes - 8))
        return;

    const std::string_view raw (reinterpret_cast<const char*> (bytes + 8),
                                juce::jmin ((size_t) stored, strnlen (reinterpret_cast<const char*> (bytes + 8), stored)));
    if (! is_plain_state_text (raw))
        return;
    const auto text = juce::String::fromUTF8 (raw.data(), (int) raw.size());
    // JUCE's parser is lenient; a document it had to guess at is not ours.
    juce::XmlDocument document (text);
    std::unique_ptr<juce::XmlElement> xml (document.getDocumentElement());
    if (document.getLastParseError().isNotEmpty() || xml == nullptr)
        return;
    // It also accepts a root that is never closed: such text was cut short.
    const auto tail = text.trimEnd();
    const bool closed = (xml->getNumChildElements() == 0 && tail.endsWith ("/>"))
                        || tail.endsWithIgnoreCase ("</" + xml->getTagName() + ">");
    if (! closed)
        return;
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameter_state.state.getType().toString()))
        return;

    layout_handoff->restore (read_layout (*xml));
    repair_values (*xml, parameter_state);
    parameter_state.replaceState (juce::ValueTree::fromXml (*xml));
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
        float v = p->convertTo0to1 (setting->load());
        // The normalised value saved beside the setting, while it still reads
        // as that setting: an older build that saved the state again may
        // have changed the value and kept this one.
        const auto entry = parameter_state.state.getChildWithProperty ("id", p->paramID);
        if (entry.hasProperty (NORMALISED_VALUE) && entry.hasProperty ("value"))
        {
            const auto saved = (float) entry.getProperty (NORMALISED_VALUE);
            if (saved >= 0.0f && saved <= 1.0f && p->convertFrom0to1 (saved) == (float) entry.getProperty ("value"))
                v = saved;
        }
        // The setting itself did not change, only the value read for it:
        // the modules' listeners have nothing new to hear.
        if (p->getValue() != v)
            p->setValueNotifyingHost (v);
    }
}
