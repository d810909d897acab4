// The selector strip's rebuild requests: instances join on whatever thread
// the host creates them, while an open editor paints and rebuilds its strip.
// Run under ThreadSanitizer in the tsan tree.

#include <atomic>
#include <set>
#include <thread>

#include "tests/support/editor_test_support.h"
#include "editor/strip/Select_Strip_Lookups.h"
#include "processor/Processor_Info.h"

using namespace editor_test;

namespace
{
class Strip_Requests : public Editor_Fixture
{
protected:
    // Every instance of the registry has exactly one button.
    void expect_every_instance_shown()
    {
        auto& cm = registry();
        const juce::ScopedLock sl (cm.lock);
        const int n = (int) cm.instances.size();
        EXPECT_EQ ((int) hub().select_buttons.size(), n);
        std::set<int> seen;
        for (int p = 0; p < (int) hub().select_buttons.size(); ++p)
            seen.insert (Select_Strip::instance_at (cm, p));
        EXPECT_EQ ((int) seen.size(), n);
        EXPECT_EQ (seen.count (-1), 0u);
    }
};

// Creates an instance the first time the editor gains a child after it is
// armed: in the middle of the strip's rebuild, which adds its buttons.
class Join_During_Rebuild final : public juce::ComponentListener
{
public:
    explicit Join_During_Rebuild (std::vector<std::unique_ptr<SolvaneAudioProcessor>>& list) : processors (list) {}
    void componentChildrenChanged (juce::Component&) override
    {
        if (! armed)
            return;
        armed = false;
        processors.push_back (std::make_unique<SolvaneAudioProcessor>());
    }
    bool armed = false;
    std::vector<std::unique_ptr<SolvaneAudioProcessor>>& processors;
};
} // namespace

TEST_F (Strip_Requests, AnInstanceJoiningDuringARebuildIsShownAtTheNextTick)
{
    open (1);
    tick();
    Join_During_Rebuild joiner (processors);
    editor->addComponentListener (&joiner);
    joiner.armed = true;
    processors.push_back (std::make_unique<SolvaneAudioProcessor>());
    tick();
    editor->removeComponentListener (&joiner);
    ASSERT_FALSE (joiner.armed) << "the rebuild added no button";
    ASSERT_EQ (registry().num_instances(), 3);
    EXPECT_TRUE ((bool) hub().recreate_select_buttons) << "the request made during the rebuild was erased";
    tick();
    expect_every_instance_shown();
}

TEST_F (Strip_Requests, AnEditorPaintsWhileAnotherThreadCreatesAndDestroysInstances)
{
    open (2);
    tick();
    const int rounds = 24;
    std::atomic<bool> done { false };
    std::vector<std::unique_ptr<SolvaneAudioProcessor>> kept;
    std::thread host ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            auto p = std::make_unique<SolvaneAudioProcessor>();
            if (i % 3 == 2)
            {
                // JUCE's Linux wrapper destroys instances holding the
                // message manager's lock.
                const juce::MessageManagerLock mml;
                p.reset();
            }
            else
            {
                kept.push_back (std::move (p));
            }
        }
        done.store (true);
    });

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    int frames = 0;
    while (! done.load() || frames < 3)
    {
        // The clock's strip step, again and again between frames: nothing
        // else then orders it after the host thread's requests.
        const auto until = juce::Time::getMillisecondCounter() + 20;
        while (juce::Time::getMillisecondCounter() < until)
            editor->recreate_or_update_select_buttons();
        tick();
        paint_into (*editor, image, nullptr);
        ++frames;
        // Lets the host thread's message manager lock through.
        for (int m = 0; m < 4 && juce::dispatchNextMessageOnSystemQueue (true); ++m)
        {
        }
    }
    host.join();
    for (auto& p : kept)
        processors.push_back (std::move (p));

    tick();
    paint_into (*editor, image, nullptr);
    ASSERT_EQ (registry().num_instances(), 2 + rounds - rounds / 3);
    expect_every_instance_shown();
}
