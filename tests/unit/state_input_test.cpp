// States from outside: markup an XML parser would recurse on, values that are
// not numbers or lie outside their range, values between steps, and a
// restore on another thread while an editor paints.
#include "tests/support/editor_test_support.h"
#include "tests/support/test_helpers.h"

#include <pthread.h>

#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace
{
// Feeds saved and handmade states to a SolvaneAudioProcessor and checks what it holds afterwards.
// wrap turns XML text into a state block and text_of takes the text out again, while save and
// restore go through the processor's own state calls. Tests of refusal move a processor away from
// its defaults, take a Snapshot and expect an equal one after the restore; tests of loading start
// from the same moved settings or from random ones, so that a state which was ignored shows. Some
// tests restore on other threads, where parameters change at once and the layout follows when
// messages are pumped.
const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
// Counts the XML text alone, without the nine bytes wrap adds. A text of exactly this length must
// load; a longer one must be refused.
constexpr size_t TEXT_LIMIT = 1024 * 1024;

juce::MemoryBlock save (SolvaneAudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

// Drops the eight header bytes and the closing byte: a block of 118 bytes gives 109 characters.
// The block must hold at least nine bytes, because the subtraction is unsigned.
std::string text_of (const juce::MemoryBlock& m)
{
    return std::string (static_cast<const char*> (m.getData()) + 8, m.getSize() - 9);
}

// Builds the layout text_of takes apart: two 32-bit words, the text, one closing byte. The size in
// the header leaves the closing byte out.
juce::MemoryBlock wrap (const std::string& xml)
{
    juce::MemoryBlock m;
    // Both words are stored little-endian on every machine, so the block has the same bytes
    // wherever the test runs.
    const juce::uint32 header[2] { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                   juce::ByteOrder::swapIfBigEndian ((juce::uint32) xml.size()) };
    m.append (header, 8);
    m.append (xml.data(), xml.size());
    m.append ("", 1);
    return m;
}

void restore (SolvaneAudioProcessor& p, const juce::MemoryBlock& m) { p.setStateInformation (m.getData(), (int) m.getSize()); }

// A count of 0 gives an empty string. The count must not be negative, since the cast in reserve
// would turn it into a huge size.
std::string repeat (const std::string& s, int n)
{
    std::string out;
    out.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// What a restore could touch: the state a save writes and the registry's
// fields, saved or not.
struct Snapshot
{
    // The whole saved block is compared, so a change to any parameter a save writes makes two
    // snapshots differ, without a list of parameters here.
    juce::MemoryBlock state;
    std::vector<int> lines, user_lines;
    float scale, scroll;
    bool hint, sort;
    // One slot of each is enough: the hostile root asks for 3, 5 and 1 where
    // move_away_from_defaults leaves 1, 3 and 7.
    int module0, band0, button;

    // Copies everything at the time of the call, so a snapshot does not follow later changes. The
    // processor is not const because asking it for its state is a non-const call.
    explicit Snapshot (SolvaneAudioProcessor& p)
        : state (save (p)), lines (p.communication_module->new_lines), user_lines (p.communication_module->new_lines_by_user),
          scale (p.communication_module->resize_scale), scroll (p.communication_module->select_buttons_scroll_y),
          hint (p.communication_module->show_hint), sort (p.communication_module->sort_buttons_by_track_order),
          module0 (p.processor_info.module_order[0]), band0 (p.processor_info.eq_selected_band_index[0]),
          button (p.processor_info.last_button_index)
    {
    }

    // Floats are compared exactly on purpose: a refused state must not touch them at all, so there
    // is no rounding to allow for.
    bool operator== (const Snapshot& o) const
    {
        return state == o.state && lines == o.lines && user_lines == o.user_lines && scale == o.scale && scroll == o.scroll
               && hint == o.hint && sort == o.sort && module0 == o.module0 && band0 == o.band0 && button == o.button;
    }
};

// Settings that every state below would change if it were taken.
void move_away_from_defaults (SolvaneAudioProcessor& p)
{
    // The states below ask for 3 or for values from -6 to -9, so -12 can't be mistaken for a
    // restored setting.
    test::set_param (p, "master out", -12.0f);
    test::set_param (p, "gateenabled", 1.0f);
    p.getParameters()[3]->setValueNotifyingHost (0.37f);
    p.processor_info.module_order[0] = 1;
    p.processor_info.module_order[1] = 0;
    p.processor_info.eq_selected_band_index[0] = 3;
    p.processor_info.last_button_index = 7;
    auto& cm = *p.communication_module;
    // Both lists are filled because the root attributes ask for zero line breaks; a state that is
    // taken would empty them.
    cm.new_lines = { 4 };
    cm.new_lines_by_user = { 2, 5 };
    cm.resize_scale = 0.5f;
    cm.select_buttons_scroll_y = -10.0f;
    cm.show_hint = false;
    cm.sort_buttons_by_track_order = false;
}

// A root with every attribute a state sets, so a state that is taken shows.
const std::string ROOT_ATTRIBUTES = " module0=\"3\" module1=\"2\" module2=\"1\" module3=\"0\" eq_module_0_selected_band_index=\"5\" "
                                    "last_button_index=\"1\" num_new_lines=\"0\" num_new_lines_by_user=\"0\" last_resize_scale=\"0.7\" "
                                    "last_select_buttons_scroll_y_in_aff=\"0\" last_show_hint=\"1\" last_sort_buttons_by_track_order=\"1\"";

struct Hostile
{
    const char* name;
    std::string text;
};

// Most rows carry the full root and a valid PARAM and add one odd piece of markup, so a row that
// slipped through would visibly change the processor. The recursive entity must stay first, as a
// test measures the front element.
std::vector<Hostile> hostile_texts()
{
    // The start tag is left open so that a row can add an attribute of its own before closing it.
    const auto root = "<PARAMETERS" + ROOT_ATTRIBUTES;
    const auto param = std::string ("<PARAM id=\"master out\" value=\"3\"/>");
    // Each entity from a1 to a9 names the one before it ten times, so &a9; would expand to a
    // billion copies of "ha", two billion characters, from less than a kilobyte of declarations.
    std::string laughs = "<!DOCTYPE PARAMETERS [<!ENTITY a0 \"ha\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY a" + std::to_string (i) + " \"" + repeat ("&a" + std::to_string (i - 1) + ";", 10) + "\">";
    laughs += "]> ";

    // The nesting rows aim at recursion, the long references at scanning for an end. In "end tags
    // that hide depth" each <a></b> pair would balance for a counter that ignores names, though no
    // a was closed. The last row pads with TEXT_LIMIT characters, so the markup around them takes
    // it over the limit.
    return {
        { "recursive entity (118 bytes)",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!DOCTYPE PARAMETERS [<!ENTITY a \"x&a;\">]> <PARAMETERS module0=\"&a;\"/>" },
        { "50,000 nested elements", DECLARATION + "<PARAMETERS>" + repeat ("<a>", 50000) + repeat ("</a>", 50000) + "</PARAMETERS>" },
        { "10,000 nested elements", DECLARATION + "<PARAMETERS>" + repeat ("<a>", 10000) + repeat ("</a>", 10000) + "</PARAMETERS>" },
        { "three levels", DECLARATION + root + "><PARAM id=\"master out\" value=\"3\"><a/></PARAM></PARAMETERS>" },
        { "nested entities", DECLARATION + laughs + root + " note=\"&a9;\">" + param + "</PARAMETERS>" },
        { "external entity", DECLARATION + "<!DOCTYPE PARAMETERS [<!ENTITY e SYSTEM \"file:///etc/hostname\">]> " + root + " note=\"&e;\">" + param + "</PARAMETERS>" },
        { "external document type", DECLARATION + "<!DOCTYPE PARAMETERS SYSTEM \"state.dtd\"> " + root + " note=\"&e;\">" + param + "</PARAMETERS>" },
        { "parameter entity",
          DECLARATION + "<!DOCTYPE PARAMETERS [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]> " + root + " note=\"&e;\">" + param + "</PARAMETERS>" },
        { "document type without entities", DECLARATION + "<!DOCTYPE PARAMETERS> " + root + ">" + param + "</PARAMETERS>" },
        { "declaration in lower case", DECLARATION + "<!doctype PARAMETERS [<!entity e \"x\">]> " + root + ">" + param + "</PARAMETERS>" },
        { "entity declaration without a document type", DECLARATION + "<!ENTITY e \"x\"> " + root + ">" + param + "</PARAMETERS>" },
        { "document type after the root", DECLARATION + root + ">" + param + "</PARAMETERS><!DOCTYPE x [<!ENTITY a \"&a;\">]>" },
        { "undeclared entity", DECLARATION + root + " note=\"&e;\">" + param + "</PARAMETERS>" },
        { "very long entity name", DECLARATION + root + " note=\"&" + std::string (100000, 'a') + ";\">" + param + "</PARAMETERS>" },
        { "very long character reference", DECLARATION + root + " note=\"&#" + std::string (100000, '0') + "49;\">" + param + "</PARAMETERS>" },
        { "entity in a value", DECLARATION + root + "><PARAM id=\"master out\" value=\"&e;\"/></PARAMETERS>" },
        { "reference without its end", DECLARATION + root + " note=\"&amp\">" + param + "</PARAMETERS>" },
        { "markup inside a value", DECLARATION + root + " note=\"" + repeat ("<a>", 1000) + "\">" + param + "</PARAMETERS>" },
        { "end tags that hide depth", DECLARATION + root + ">" + repeat ("<a></b>", 3) + repeat ("<a>", 1000) + "</PARAMETERS>" },
        { "space before a name", DECLARATION + root + ">" + "< PARAM id=\"master out\" value=\"3\"/></PARAMETERS>" },
        { "text past the size of any state", DECLARATION + root + " pad=\"" + std::string (TEXT_LIMIT, 'x') + "\">" + param + "</PARAMETERS>" },
    };
}

// Runs `f` on a thread with a stack of `bytes`, as hosts and validators that
// restore on a worker of their own do.
void run_on_stack (size_t bytes, const std::function<void()>& f)
{
    // pthreads are used directly because std::thread offers no way to choose the stack size. The
    // function returns void, as the ASSERT macros need; if one fails, f doesn't run and the test
    // is marked as failed.
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    ASSERT_EQ (pthread_attr_setstacksize (&attributes, bytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create wants, so f
    // has to travel through the void pointer.
    auto body = [] (void* arg) -> void* {
        (*static_cast<const std::function<void()>*> (arg)) ();
        return nullptr;
    };
    // The cast only gets f through the void* argument; the thread body turns it back into a const
    // function before calling it.
    ASSERT_EQ (pthread_create (&thread, &attributes, body, const_cast<std::function<void()>*> (&f)), 0);
    // f is passed by address and belongs to the caller, so the thread has to end before this
    // function returns. It also lets callers inspect the processor straight afterwards.
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}

juce::RangedAudioParameter& parameter (SolvaneAudioProcessor& p, const juce::String& id)
{
    auto* r = p.parameter_state.getParameter (id);
    EXPECT_NE (r, nullptr) << id;
    return *r;
}

// JUCE numbers its meter categories from inputMeter upwards and the generic and gain categories
// below it, so one comparison covers every kind of meter.
bool is_meter (const juce::AudioProcessorParameter* p) { return p->getCategory() >= juce::AudioProcessorParameter::inputMeter; }

// Every parameter a host can set at a random normalised value; a stepped one
// lands between two of its steps.
void set_at_random (SolvaneAudioProcessor& p, std::mt19937& random)
{
    // The narrower range for between keeps a stepped value at least a tenth of a step away from
    // both neighbours, so rounding can't put it onto a step.
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), between (0.1f, 0.9f);
    for (auto* param : p.getParameters())
    {
        if (is_meter (param))
            continue;
        float v = unit (random);
        // The number of intervals, one less than the number of steps: 1 for an on/off parameter.
        // Continuous JUCE parameters report a huge count by default and so fail the test below
        // 1000.
        const int steps = param->getNumSteps() - 1;
        // With 6 intervals, v = 0.4 and an offset of 0.5, floor (2.4) + 0.5 gives 2.5, and 2.5 / 6
        // = 0.417 lies between steps 2 and 3. The min matters when v comes out as 1.0, which would
        // land past the last step.
        if (param->isDiscrete() || steps < 1000)
            v = std::min (1.0f, (std::floor (v * (float) steps) + between (random)) / (float) steps);
        param->setValueNotifyingHost (v);
    }
}

// Everything the parameters tell: the host's listeners and the modules'.
struct Heard final : juce::AudioProcessorListener, juce::AudioProcessorValueTreeState::Listener
{
    // Registers twice because the two interfaces report differently: the processor tells of an
    // index and a normalised value, the parameter state of an id and a value in the parameter's
    // own range.
    explicit Heard (SolvaneAudioProcessor& p) : processor (p)
    {
        processor.addListener (this);
        for (auto* param : processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
                processor.parameter_state.addParameterListener (r->paramID, this);
    }
    // Undoes each registration, since the processor keeps plain pointers to its listeners. A Heard
    // must therefore be destroyed before its processor, which declaring it later in the same scope
    // ensures.
    ~Heard() override
    {
        processor.removeListener (this);
        for (auto* param : processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
                processor.parameter_state.removeParameterListener (r->paramID, this);
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { host.push_back ({ index, v }); }
    // Pure virtual in the base, so it has to exist; changes that are not parameter values are not
    // recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void parameterChanged (const juce::String& id, float v) override { modules.push_back ({ id, v }); }

    SolvaneAudioProcessor& processor;
    // Parameter index and normalised value, in the order heard.
    std::vector<std::pair<int, float>> host;
    // Parameter id and value in the parameter's own units.
    std::vector<std::pair<juce::String, float>> modules;
};
} // namespace

TEST (StateInput, MarkupOurSavesNeverWriteIsRefusedBeforeAnyParserAndChangesNothing)
{
    SolvaneAudioProcessor p;
    move_away_from_defaults (p);
    const Snapshot before (p);
    const auto hostile = hostile_texts();
    // One processor takes all texts in turn and is always compared with the first snapshot. Once a
    // text changes something, the rows after it can fail too, so the first name reported is the
    // one to look at.
    for (const auto& h : hostile)
    {
        restore (p, wrap (h.text));
        EXPECT_TRUE (Snapshot (p) == before) << h.name;
    }
    // The blob of the report, byte for byte.
    EXPECT_EQ (wrap (hostile.front().text).getSize(), 118u);
}

// What our own saves and JUCE's writer put into a state still loads: the
// predefined and character references, comments, processing instructions,
// single quotes, an element closed by its own end tag, and the largest state
// we write.
TEST (StateInput, EverythingOurSavesCouldHoldStillLoads)
{
    struct Row
    {
        const char* name;
        std::string text;
        float master_out;
    };
    const auto root = "<PARAMETERS" + ROOT_ATTRIBUTES;
    // &#45; is the minus sign, so the first row's value reads -6 only if character references are
    // resolved. The second uses single quotes and a separate end tag.
    const Row rows[] = {
        { "references", DECLARATION + root + " note=\"&amp;&lt;&gt;&quot;&apos;&#38;&#x26;&AMP;\"><PARAM id=\"master out\" value=\"&#45;6\"/></PARAMETERS>", -6.0f },
        { "comments and instructions",
          DECLARATION + "<!-- saved by hand --> " + root + "> <?note x?> <PARAM id='master out' value='-7'></PARAM> <!-- end --> </PARAMETERS>", -7.0f },
        { "text at the size limit",
          [&root] {
              // The filler takes up what head and tail leave free, so the text is exactly
              // 1,048,576 characters however long the attributes become.
              const auto head = DECLARATION + root + " pad=\"", tail = std::string ("\"><PARAM id=\"master out\" value=\"-8\"/></PARAMETERS>");
              return head + std::string (TEXT_LIMIT - head.size() - tail.size(), 'x') + tail;
          }(),
          -8.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        SolvaneAudioProcessor p;
        // A fresh processor for each row, with -12, slot 0 at 1 and scale 0.5, so none of the
        // three expectations can hold unless this row's text was loaded.
        move_away_from_defaults (p);
        restore (p, wrap (row.text));
        EXPECT_FLOAT_EQ (p.parameter_state.getRawParameterValue ("master out")->load(), row.master_out);
        EXPECT_EQ (p.processor_info.module_order[0], 3);
        EXPECT_FLOAT_EQ (p.communication_module->resize_scale, 0.7f);
    }
    // Guards the row itself: a shorter text would still load but no longer test the limit. The
    // index ties this to the third row.
    EXPECT_EQ (rows[2].text.size(), TEXT_LIMIT);
}

TEST (StateInput, TheLargestStateWeWriteLoadsWellInsideTheLimit)
{
    juce::MemoryBlock largest;
    {
        SolvaneAudioProcessor a;
        // Values whose texts are longest, line-break lists as long as a restore
        // takes them, every index at its largest.
        for (auto* param : a.getParameters())
            param->setValueNotifyingHost (0.123456789f);
        auto& cm = *a.communication_module;
        // 4096 entries of four digits each, as every entry becomes an attribute of its own in the
        // text.
        cm.new_lines.assign (4096, 4095);
        cm.new_lines_by_user.assign (4096, 4095);
        cm.resize_scale = 0.30014553f;
        cm.select_buttons_scroll_y = -2209.876f;
        a.processor_info.last_button_index = 4095;
        largest = save (a);
        // Emptied once saved, so the full lists found in b come from the restore and are not left
        // over from a.
        cm.new_lines.clear();
        cm.new_lines_by_user.clear();
    }
    const auto size = largest.getSize() - 9;
    RecordProperty ("text_bytes", (int) size);
    // Half the limit is 524,288 characters; the assertion keeps room for states to grow.
    EXPECT_LT (size, TEXT_LIMIT / 2) << "the limit is at least twice our largest state";
    SolvaneAudioProcessor b;
    restore (b, largest);
    EXPECT_EQ (b.communication_module->new_lines.size(), 4096u);
    EXPECT_EQ (b.communication_module->new_lines_by_user.size(), 4096u);
    EXPECT_EQ (b.processor_info.last_button_index, 4095);
    // Byte for byte, so every number's text must read back to a value that is written the same way
    // again.
    EXPECT_EQ (save (b), largest);
    b.communication_module->new_lines.clear();
    b.communication_module->new_lines_by_user.clear();
}

// Hosts and validators restore on threads of their own, some with small
// stacks: our state loads there, and the hostile ones are refused there.
TEST (StateInput, RestoresOnSmallStacksLoadOursAndRefuseTheRest)
{
    juce::MemoryBlock ours;
    {
        SolvaneAudioProcessor a;
        // A fixed seed gives the same settings in every run.
        std::mt19937 random (7);
        set_at_random (a, random);
        ours = save (a);
    }
    // Built here, on the test's own stack, so that the small stack carries only the wrapping and
    // the restore.
    const auto hostile = hostile_texts();
    for (const size_t stack : { (size_t) 256 * 1024, (size_t) 512 * 1024 })
    {
        SCOPED_TRACE ("stack of " + std::to_string (stack / 1024) + " KB");
        SolvaneAudioProcessor p;
        move_away_from_defaults (p);
        const Snapshot before (p);
        run_on_stack (stack, [&] {
            for (const auto& h : hostile)
                restore (p, wrap (h.text));
        });
        EXPECT_TRUE (Snapshot (p) == before);
        // Same processor as for the hostile texts: refusing them must not keep it from loading a
        // good state afterwards.
        run_on_stack (stack, [&] { restore (p, ours); });
        // Saved without pumping messages first, so the save already has to write the layout the
        // restore handed over.
        EXPECT_EQ (text_of (save (p)), text_of (ours));
    }
    SolvaneAudioProcessor p;
    move_away_from_defaults (p);
    const Snapshot before (p);
    // The same refusals once more, on a thread with the platform's default stack size.
    std::thread worker ([&] {
        for (const auto& h : hostile)
            restore (p, wrap (h.text));
    });
    worker.join();
    EXPECT_TRUE (Snapshot (p) == before) << "on a std::thread";
}

// A value that is not a number keeps the parameter as it was, normalised
// value included; one outside its range is brought to the nearer end.
// Listeners, hosts and a new save see only finite values.
TEST (StateInput, ValuesThatAreNotNumbersKeepTheSettingAndOutOfRangeOnesAreBroughtIn)
{
    struct Row
    {
        const char* value;
        // What the row's value should do to each parameter: leave it alone, or move it to the end
        // or the start of its range.
        enum { keep, top, bottom } expect;
    };
    // 1e39 is a finite double but beyond the largest float, about 3.4e38, so it counts as not a
    // number here. 1e30 fits a float and is merely out of range.
    const Row rows[] = { { "nan", Row::keep }, { "inf", Row::keep }, { "-inf", Row::keep }, { "1e39", Row::keep }, { "-1e39", Row::keep },
                         { "1e30", Row::top }, { "-1e30", Row::bottom }, { "123456", Row::top }, { "-123456", Row::bottom } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        SolvaneAudioProcessor p;
        std::mt19937 random (11);
        set_at_random (p, random);
        std::vector<float> current;
        std::string xml = DECLARATION + "<PARAMETERS>";
        for (auto* param : p.getParameters())
        {
            // Noted before the restore, in the order of getParameters, so index i below finds the
            // same parameter. The random values lie between steps, where a kept setting that had
            // been snapped would show.
            current.push_back (param->getValue());
            xml += "<PARAM id=\"" + dynamic_cast<juce::RangedAudioParameter*> (param)->paramID.toStdString() + "\" value=\"" + row.value + "\"/>";
        }
        xml += "</PARAMETERS>";

        // Attached after the random values are set, so it hears only what the restore causes.
        Heard heard (p);
        restore (p, wrap (xml));
        const auto& all = p.getParameters();
        for (int i = 0; i < all.size(); ++i)
        {
            auto* r = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
            const auto& range = r->getNormalisableRange();
            const float setting = p.parameter_state.getRawParameterValue (r->paramID)->load();
            if (row.expect == Row::keep)
            {
                // Compared exactly, since keeping a value involves no arithmetic. Meters are left
                // out because they are not settings.
                if (! is_meter (r))
                    EXPECT_EQ (r->getValue(), current[(size_t) i]) << r->paramID;
            }
            else
            {
                const float end = row.expect == Row::top ? range.end : range.start;
                // The tolerance follows the size of the range's end: 1e-5 for an end at 0, about
                // 0.01 for one at 1000.
                EXPECT_NEAR (setting, end, 1e-5f * (1.0f + std::abs (end))) << r->paramID;
                EXPECT_NEAR (r->getValue(), row.expect == Row::top ? 1.0f : 0.0f, 1e-6f) << r->paramID;
            }
        }
        for (const auto& h : heard.host)
            EXPECT_TRUE (std::isfinite (h.second) && h.second >= 0.0f && h.second <= 1.0f) << h.first << " " << h.second;
        for (const auto& m : heard.modules)
        {
            const auto& range = parameter (p, m.first).getNormalisableRange();
            EXPECT_TRUE (std::isfinite (m.second) && m.second >= range.start && m.second <= range.end) << m.first << " " << m.second;
        }
        // Checked apart from the values, because a parameter set again to what it already was
        // would pass above and still bother the host.
        if (row.expect == Row::keep)
        {
            for (const auto& h : heard.host)
                EXPECT_TRUE (is_meter (all[h.first])) << all[h.first]->getName (40) << ": nothing changed, so nobody is told";
            for (const auto& m : heard.modules)
                EXPECT_TRUE (is_meter (&parameter (p, m.first))) << m.first << ": nothing changed, so nobody is told";
        }

        const auto again = text_of (save (p));
        // "e+" catches huge numbers written with an exponent, such as 1e+30. The search covers the
        // whole text, so a parameter id that contained one of these words would fail it as well.
        for (const auto* word : { "nan", "inf", "e+" })
            EXPECT_EQ (again.find (word), std::string::npos) << word;
    }
}

// A save keeps every parameter's normalised value beside its setting, and a
// restore gives it back: stepped and on/off parameters between their steps too.
TEST (StateInput, ARestoreGivesEveryParameterItsSavedNormalisedValue)
{
    // One generator for all rounds, so each round gets different values while a rerun repeats
    // them.
    std::mt19937 random (27);
    for (int round = 0; round < 4; ++round)
    {
        SolvaneAudioProcessor p;
        set_at_random (p, random);
        std::vector<float> saved_values;
        for (auto* param : p.getParameters())
            saved_values.push_back (param->getValue());
        const auto saved = save (p);
        // Moves p off the saved values, as restoring onto them would prove nothing. fresh covers
        // the other start, a processor still at its defaults.
        set_at_random (p, random);

        SolvaneAudioProcessor fresh;
        for (auto* target : { &p, &fresh })
        {
            restore (*target, saved);
            const auto& all = target->getParameters();
            for (int i = 0; i < all.size(); ++i)
                if (! is_meter (all[i]))
                    EXPECT_NEAR (all[i]->getValue(), saved_values[(size_t) i], 1e-6f) << all[i]->getName (40);
            // The second save must equal the first byte for byte, which also covers the parts of
            // the state the loop above doesn't look at.
            EXPECT_EQ (save (*target), saved);
        }
    }
}

// States from before the normalised values, and ones where an older build
// changed a value after a newer one saved its normalised value: each
// parameter reads as its setting, as restores always did.
TEST (StateInput, ANormalisedValueIsTakenOnlyWhileItReadsAsTheSettingBesideIt)
{
    struct Row
    {
        const char* id;
        const char* attributes;
        float expected; // normalised
    };
    // An on/off value of 0.2 reads as off: it is taken beside 0.0, but beside 1.0 the setting wins
    // and gives 1.0. For "distortion type", 0.6 reads as 1, so beside 2.0 it is dropped. Values
    // that are no number or lie outside 0 to 1 are ignored too.
    const Row rows[] = {
        { "gateenabled", "value=\"0.0\" normalised_value=\"0.2\"", 0.2f },
        { "gateenabled", "value=\"1.0\" normalised_value=\"0.2\"", 1.0f },
        { "gateenabled", "value=\"1.0\" normalised_value=\"0.5\"", 0.5f },
        { "gateenabled", "value=\"1.0\"", 1.0f },
        { "gateenabled", "value=\"0.0\" normalised_value=\"nan\"", 0.0f },
        { "gateenabled", "value=\"0.0\" normalised_value=\"-0.2\"", 0.0f },
        { "gateenabled", "value=\"1.0\" normalised_value=\"1.5\"", 1.0f },
        { "distortion type", "value=\"1.0\" normalised_value=\"0.6\"", 0.6f },
        { "distortion type", "value=\"2.0\" normalised_value=\"0.6\"", 1.0f },
        // A choice keeps nothing but its steps (JUCE's parameter snaps).
        { "eqtop2shape", "value=\"3.0\" normalised_value=\"0.55\"", 0.5f },
        { "eqtop2shape", "value=\"3.0\"", 0.5f },
        { "input", "value=\"-6.0\" normalised_value=\"0.9\"", 0.375f },
        { "input", "value=\"-6.0\" normalised_value=\"0.375\"", 0.375f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.id) + ": " + row.attributes);
        SolvaneAudioProcessor p;
        // No row expects 0.77, so a restore that did nothing fails in each of them.
        parameter (p, row.id).setValueNotifyingHost (0.77f);
        restore (p, wrap (DECLARATION + "<PARAMETERS><PARAM id=\"" + row.id + "\" " + row.attributes + "/></PARAMETERS>"));
        EXPECT_NEAR (parameter (p, row.id).getValue(), row.expected, 1e-6f);
    }
}

// Parameters are restored on the host's thread; the module order, bands,
// strip place and layout, which editors read unlocked on the message thread,
// go there, and a save in between writes them as restored.
TEST (StateInput, ARestoreOnAnotherThreadHandsTheLayoutToTheMessageThread)
{
    SolvaneAudioProcessor p;
    move_away_from_defaults (p);
    auto root = ROOT_ATTRIBUTES;
    // The 17 characters are exactly num_new_lines="0". The equals sign in the search keeps it from
    // matching num_new_lines_by_user. The new text announces one line break and supplies it.
    root.replace (root.find ("num_new_lines=\"0\""), 17, "num_new_lines=\"1\" button_i_to_go_to_new_line0=\"2\"");
    const auto blob = wrap (DECLARATION + "<PARAMETERS" + root + "><PARAM id=\"master out\" value=\"-9\"/></PARAMETERS>");
    std::thread loader ([&] { restore (p, blob); });
    loader.join();
    // Read before any message is pumped: parameter values must be in place as soon as the restore
    // returns.
    EXPECT_FLOAT_EQ (p.parameter_state.getRawParameterValue ("master out")->load(), -9.0f);
    // Taken while the layout still waits for the message thread, so these attributes must come
    // from the restored values and not from the old fields.
    const auto saved = text_of (save (p));
    for (const auto* attribute : { "module0=\"3\"", "module3=\"0\"", "eq_module_0_selected_band_index=\"5\"", "last_button_index=\"1\"",
                                   "num_new_lines=\"1\"", "button_i_to_go_to_new_line0=\"2\"", "num_new_lines_by_user=\"0\"",
                                   "last_resize_scale=\"0.699999988079071\"", "last_show_hint=\"1\"" })
        EXPECT_NE (saved.find (attribute), std::string::npos) << attribute;

    // Lets the message thread take over the layout; the fields are checked only after this.
    editor_test::pump_messages (50);
    auto& cm = *p.communication_module;
    EXPECT_EQ ((std::vector<int> (p.processor_info.module_order, p.processor_info.module_order + 4)), (std::vector<int> { 3, 2, 1, 0 }));
    EXPECT_EQ (p.processor_info.eq_selected_band_index[0], 5);
    EXPECT_EQ (p.processor_info.last_button_index, 1);
    EXPECT_EQ (cm.new_lines, (std::vector<int> { 2 }));
    EXPECT_TRUE (cm.new_lines_by_user.empty());
    EXPECT_FLOAT_EQ (cm.resize_scale, 0.7f);
    EXPECT_FLOAT_EQ (cm.select_buttons_scroll_y, 0.0f);
    EXPECT_TRUE (cm.show_hint);
    EXPECT_TRUE (cm.sort_buttons_by_track_order);
    // The handover must not alter what a save writes, so the texts before and after it are the
    // same.
    EXPECT_EQ (text_of (save (p)), saved);
}

// The editor scale is restored on whatever thread the host restores on,
// while every open editor reads it in its paint.
class StateInputEditor : public editor_test::Editor_Fixture
{
};

TEST_F (StateInputEditor, ARestoreOnAnotherThreadWhileAnEditorPaints)
{
    open (1, 0.4f);
    auto& p = *processors.front();
    std::vector<juce::MemoryBlock> states;
    for (const float scale : { 0.45f, 0.5f })
    {
        SolvaneAudioProcessor other;
        // The seed comes from the scale, so the two states differ in their parameters as well.
        std::mt19937 random ((unsigned) (scale * 100.0f));
        set_at_random (other, random);
        other.communication_module->resize_scale = scale;
        states.push_back (save (other));
    }
    // Building the states set scales too. Back at 0.4, a final 0.45 or 0.5 shows that a restore
    // brought it.
    registry().resize_scale = 0.4f;

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };
    // Alternates between the two states, so values keep changing under the painting editor. No
    // ASSERT may return between here and the join, because destroying a running std::thread ends
    // the program.
    std::thread loader ([&] {
        while (! stop.load())
        {
            restore (p, states[(size_t) (restores.load() % 2)]);
            restores.fetch_add (1);
        }
    });
    // Each of the EQ, compressor and gate panels paints while at least four
    // restores go by, however slowly either side runs here.
    const auto give_up = juce::Time::getMillisecondCounter() + 60000;
    for (const int module : { 0, 2, 3 })
    {
        show_module (module);
        const int first = restores.load();
        // At least three frames for each panel, then more until four further restores have passed.
        // The deadline is shared by all three panels and keeps a stuck loader from hanging the
        // test.
        for (int frame = 0; frame < 3 || (restores.load() < first + 4 && juce::Time::getMillisecondCounter() < give_up); ++frame)
        {
            render();
            // Gives the message thread a turn, so layouts handed over by the loader are applied
            // between frames.
            editor_test::pump_messages (1);
        }
    }
    // The loader uses p, states and both atomics, so it has to finish before they go out of scope
    // and before the scale is read.
    stop = true;
    loader.join();
    // Three panels with four restores each; fewer means the deadline ran out.
    EXPECT_GE (restores.load(), 12);
    // Either scale is right, depending on which state came last. The comparison is exact, so a
    // mixed or rounded value fails.
    const float s = registry().resize_scale;
    EXPECT_TRUE (s == 0.45f || s == 0.5f) << s;
}
