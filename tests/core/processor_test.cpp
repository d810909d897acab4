/*
 * Runs whole processors on short synthetic buffers and checks bus layouts, latency and rate
 * reports, meters and the samples that come out. The audio tests mostly follow one order: build a
 * prepared processor, set parameters, settle so that gliders reach their targets, then process a
 * known block and compare. Processing is in place, so the buffer passed in also holds the result.
 * Channels 0 and 1 of a stereo instance's buffer are the main signal, and 2 and 3 feed the
 * sidechain bus. Meter readings come from processor_info.
 */
#include "tests/support/test_helpers.h"

using test::make_buffer;
using test::make_processor;
using test::process;
using test::set_param;
using test::settle;

TEST (Processor, IdentityAndBuses)
{
    SolvaneAudioProcessor p;
    EXPECT_EQ (p.getName(), "Sol Vane");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default") << "hosts and validators refuse a program without a name";
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    // These two counts stop the test on failure because the getBus calls below dereference their
    // result, which is null for a bus that does not exist.
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    // The processor was never prepared here, so both rates are its starting values.
    EXPECT_EQ (p.processor_info.host_sample_rate, 44100.0);
    EXPECT_EQ (p.processor_info.processing_sample_rate, 44100.0);
}

// The main input and output must have the same width, mono or stereo. The sidechain may differ
// from them, as with a stereo sidechain on a mono main bus, or be disabled.
TEST (Processor, LayoutRule)
{
    using S = juce::AudioChannelSet;
    struct Case { S in, out, sc; bool ok; };
    const Case cases[] {
        { S::stereo(), S::stereo(), S::stereo(), true },
        { S::mono(), S::mono(), S::stereo(), true },
        { S::mono(), S::mono(), S::mono(), true },
        { S::stereo(), S::stereo(), S::disabled(), true },
        { S::mono(), S::stereo(), S::stereo(), false },
        { S::stereo(), S::mono(), S::stereo(), false },
        { S::create5point1(), S::create5point1(), S::stereo(), false },
    };
    SolvaneAudioProcessor p;
    for (const auto& c : cases)
    {
        // The order of the input buses matters: main first, then sidechain, though the table lists
        // the output between them.
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (c.in);
        l.inputBuses.add (c.sc);
        l.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (l), c.ok) << c.in.getDescription() << " / " << c.out.getDescription();
    }
}

// The chain runs at four times the host rate while oversampling is on: 48000 becomes 192000, and
// 44100 becomes 176400. Latency and rate are read straight after the parameter change, with no
// call to process in the test.
TEST (Processor, OversamplingSwitchReportsLatencyAndRate)
{
    auto p = make_processor (48000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 0);
    // Kept from before the switch so that the later comparison is exact: a coefficient recomputed
    // for the processing rate would no longer equal it.
    const float glider_before = p->master_out_gain.coefficient;

    set_param (*p, "oversampling enabled", 1.0f);
    const int latency = (int) p->oversampler.getLatencyInSamples();
    EXPECT_GT (latency, 0);
    EXPECT_EQ (p->getLatencySamples(), latency);
    EXPECT_EQ (p->processor_info.processing_sample_rate, 192000.0);
    EXPECT_EQ (p->master_out_gain.coefficient, glider_before) << "global gliders stay at the host rate";
    EXPECT_EQ (p->chain_enable.coefficient, glider_before);

    // Preparing again keeps the oversampled rate and latency.
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (p->processor_info.processing_sample_rate, 176400.0);
    EXPECT_EQ (p->getLatencySamples(), (int) p->oversampler.getLatencyInSamples());

    // Returns to the rate of the latest prepareToPlay, 44100, not to the 48000 the processor
    // started with.
    set_param (*p, "oversampling enabled", 0.0f);
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_EQ (p->processor_info.processing_sample_rate, 44100.0);
}

TEST (Road, NeutralSettingsAreBitExact)
{
    for (int channels : { 1, 2 })
    {
        auto p = make_processor (48000.0, 512, channels);
        // The parameter reads the other way round from its name: 0 switches the chain off, 1
        // switches it on.
        set_param (*p, "bypass", 0.0f);
        // The chain fades out rather than stopping at once, so an unsettled block would still mix
        // in the wet path and miss exact equality.
        settle (*p);
        auto in = make_buffer (*p, 512);
        test::fill_noise (in, 0, channels, 0.5f);
        auto out = in;
        process (*p, out);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i)) << channels << " " << ch << " " << i;
    }
}

// A mono input has to feed both internal channels, or the right one would have no 0.708 share of
// its own. The expected sample is 0.5 x (0.8 + 0.566) = 0.683.
TEST (Road, MonoOutputIsTheMeanOfTheProcessedChannels)
{
    auto p = make_processor (48000.0, 256, 1);
    set_param (*p, "pan", 1.0f); // left input moves to the right channel at unity
    settle (*p, 60, 256);
    auto b = make_buffer (*p, 256);
    for (int i = 0; i < 256; ++i)
        b.setSample (0, i, 0.8f);
    process (*p, b);
    // L = 0, R = 0.8 + 0.8 x 0.708: the mean of both.
    EXPECT_NEAR (b.getSample (0, 200), 0.5f * (0.8f + 0.8f * 0.70794576f), 1e-4f);
}

TEST (Road, InputGainMovesTheInputMeterNotTheOutput)
{
    auto p = make_processor (48000.0, 512);
    set_param (*p, "input", 6.0f);
    settle (*p);
    auto b = make_buffer (*p, 512);
    for (int i = 0; i < 512; ++i)
        b.setSample (0, i, 0.25f), b.setSample (1, i, 0.25f);
    process (*p, b);
    const float in_db = 20.0f * std::log10 (0.25f);
    // The input gain is taken back out after the output meter. An input of 0.25 is -12.04 dB, both
    // meters read -6.04 dB, and the buffer still ends at 0.25.
    EXPECT_NEAR (p->processor_info.input_level_db.get (0), in_db + 6.0f, 0.01f);
    EXPECT_NEAR (p->processor_info.output_level_db.get (1), in_db + 6.0f, 0.01f);
    EXPECT_NEAR (b.getSample (0, 400), 0.25f, 1e-6f);
    EXPECT_NEAR (b.getSample (1, 400), 0.25f, 1e-6f);
}

// The lowest setting has to mean a gain of zero. Taken literally, -100 dB is a factor of 0.00001,
// and full-scale noise would leave small non-zero samples.
TEST (Road, MasterOutAtMinusInfinityIsExactSilence)
{
    auto p = make_processor (48000.0, 512);
    set_param (*p, "master out", -100.0f);
    settle (*p, 200);
    auto b = make_buffer (*p, 512);
    test::fill_noise (b, 0, 2, 1.0f);
    process (*p, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (ch, i), 0.0f);
}

TEST (Road, MetersFollowThePeakLaw)
{
    auto p = make_processor (48000.0, 1024);
    auto b = make_buffer (*p, 1024);
    b.setSample (0, 0, 1.0f);
    process (*p, b);
    // The peak is caught at sample 0 and then decays by 0.99992 over the 1023 silent samples that
    // follow, which gives about -0.71 dB.
    EXPECT_NEAR (p->processor_info.input_level_db.get (0), 20.0f * std::log10 (std::pow (0.99992f, 1023.0f)), 1e-3f);
    // A channel that was metered but silent reads -100, unlike the -120 of a meter that has not
    // seen a block yet.
    EXPECT_EQ (p->processor_info.input_level_db.get (1), -100.0f);
    EXPECT_EQ (p->processor_info.sidechain_level_db.get (0), -100.0f);
    // ln(0.001) / ln(0.99992) is about 86 000 samples to the floor.
    settle (*p, 90, 1024);
    EXPECT_EQ (p->processor_info.input_level_db.get (0), -100.0f);
    // Multiplying alone would leave about 0.0006 after these 90 blocks of 1024, so an exact zero
    // shows that the peak is cut off at the floor.
    EXPECT_EQ (p->input_peak[0], 0.0f);
}

TEST (Road, OversamplingDelaysEveryPathByTheReportedLatency)
{
    for (bool chain_on : { true, false })
    {
        auto p = make_processor (48000.0, 512);
        set_param (*p, "oversampling enabled", 1.0f);
        if (! chain_on)
            set_param (*p, "bypass", 0.0f);
        settle (*p, 100);
        const int latency = p->getLatencySamples();
        ASSERT_GT (latency, 0);

        // The impulse sits early so that its delayed copy lands in the same block, which holds for
        // a latency below 502 samples.
        auto b = make_buffer (*p, 512);
        b.setSample (0, 10, 1.0f);
        b.setSample (1, 10, 1.0f);
        process (*p, b);
        int peak_at = 0;
        for (int i = 0; i < 512; ++i)
            if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, peak_at)))
                peak_at = i;
        EXPECT_EQ (peak_at, 10 + latency) << (chain_on ? "chain on" : "chain off");
        if (! chain_on)
            EXPECT_EQ (b.getSample (1, 10 + latency), 1.0f) << "the switched-off chain is a pure delay";
    }
}

TEST (Road, ChainFadeWithOversamplingDoesNotCombFilter)
{
    auto p = make_processor (48000.0, 512);
    set_param (*p, "oversampling enabled", 1.0f);
    settle (*p, 100);
    // A steady sine: during the fade, a dry path that is not delayed would
    // cancel against the wet one and dip the level.
    const int latency = p->getLatencySamples();
    // Phase runs on across blocks, since a jump at a block start would disturb the level being
    // measured. At 3000 Hz a period is 16 samples, so every input block peaks at 1.0 and a lower
    // output peak comes from the processing.
    double phase = 0.0;
    const double step = juce::MathConstants<double>::twoPi * 3000.0 / 48000.0;
    auto run_block = [&] {
        auto b = make_buffer (*p, 512);
        for (int i = 0; i < 512; ++i, phase += step)
            b.setSample (0, i, (float) std::sin (phase)), b.setSample (1, i, (float) std::sin (phase));
        process (*p, b);
        return b;
    };
    // Fills the oversampler and the dry delay with the sine, so that the fade starts from a steady
    // state.
    for (int i = 0; i < 10; ++i)
        run_block();
    set_param (*p, "bypass", 0.0f);
    float min_peak = 10.0f;
    for (int k = 0; k < 8; ++k)
    {
        auto b = run_block();
        min_peak = juce::jmin (min_peak, b.getMagnitude (0, 0, 512));
    }
    EXPECT_GT (min_peak, 0.97f) << "latency " << latency;
}

TEST (Road, OversizeAndOddBlocksMatchOneEvenSplit)
{
    const int total = 8192;
    juce::AudioBuffer<float> input (4, total);
    test::fill_noise (input, 0, 4, 0.7f, 7);

    auto render = [&] (std::vector<int> sizes) {
        auto p = make_processor (48000.0, 512);
        set_param (*p, "input", 4.0f);
        set_param (*p, "width", 0.4f);
        set_param (*p, "pan", 0.3f);
        set_param (*p, "oversampling enabled", 1.0f);
        // Gliders snap at block starts, so compare once they have settled.
        settle (*p, 100);
        juce::AudioBuffer<float> out (2, total);
        int pos = 0, k = 0;
        while (pos < total)
        {
            // The sizes repeat until the total is reached and the last block is cut to fit. The
            // odd list sums to 4679, then 1, 7, 64 and 511 follow, and the final 4096 becomes
            // 2930. That is still above the prepared 512, so the processor has to cope with
            // oversize blocks.
            const int n = juce::jmin (sizes[(size_t) (k++ % (int) sizes.size())], total - pos);
            juce::AudioBuffer<float> b (4, n);
            for (int ch = 0; ch < 4; ++ch)
                b.copyFrom (ch, 0, input, ch, pos, n);
            process (*p, b);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, pos, b, ch, 0, n);
            pos += n;
        }
        return out;
    };
    const auto even = render ({ 512 });
    const auto odd = render ({ 1, 7, 64, 511, 4096 });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            ASSERT_NEAR (odd.getSample (ch, i), even.getSample (ch, i), 1e-6f) << ch << " " << i;
}

TEST (Road, ZeroLengthAndUnpreparedBlocksAreNoOps)
{
    SolvaneAudioProcessor unprepared;
    juce::AudioBuffer<float> b (4, 16);
    // A new JUCE buffer has undefined contents.
    b.clear();
    b.setSample (0, 3, 0.5f);
    test::process (unprepared, b);
    EXPECT_EQ (b.getSample (0, 3), 0.5f);

    auto p = make_processor();
    juce::AudioBuffer<float> empty (4, 0);
    test::process (*p, empty);
    EXPECT_EQ (p->processor_info.input_level_db.get (0), -120.0f) << "nothing was metered";
}

TEST (Road, NonFiniteInputDoesNotPoisonTheState)
{
    auto p = make_processor (48000.0, 256);
    set_param (*p, "oversampling enabled", 1.0f);
    set_param (*p, "width", 0.3f);
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1e30f, 100.0f };
    // One processor takes all the values in turn, so damage left by one would also show in the
    // next. 1e30 is finite, but its square overflows a float.
    for (float v : bad)
    {
        auto b = make_buffer (*p, 256);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 256; i += 3)
                b.setSample (ch, i, v);
        process (*p, b);
        // Keeps the contents but drops the sidechain channels, which still hold the bad input and
        // would fail the check.
        b.setSize (2, 256, true);
        EXPECT_TRUE (test::all_finite (b)) << v;
        // Ordinary noise must come out finite again: a NaN caught in a filter or envelope would
        // keep feeding itself into these blocks.
        for (int k = 0; k < 4; ++k)
        {
            auto c = make_buffer (*p, 256);
            test::fill_noise (c, 0, 2, 0.1f);
            process (*p, c);
            EXPECT_TRUE (test::all_finite (c)) << v;
        }
    }
}

TEST (Road, SwitchingOversamplingOnWithTheChainOffPlaysNoStaleSamples)
{
    auto p = make_processor (48000.0, 256);
    set_param (*p, "bypass", 0.0f);
    settle (*p, 60, 256);
    // A loud passage while the delay was in use, then a quiet steady tone
    // without it.
    set_param (*p, "oversampling enabled", 1.0f);
    auto loud = make_buffer (*p, 256);
    test::fill_noise (loud, 0, 2, 1.0f);
    process (*p, loud);
    set_param (*p, "oversampling enabled", 0.0f);
    auto tone = [&] {
        auto b = make_buffer (*p, 256);
        for (int i = 0; i < 256; ++i)
            b.setSample (0, i, 0.01f), b.setSample (1, i, 0.01f);
        return b;
    };
    // Feeds 1024 samples of tone while the delay is out of use.
    for (int k = 0; k < 4; ++k)
    {
        auto b = tone();
        process (*p, b);
    }
    set_param (*p, "oversampling enabled", 1.0f);
    // A constant input looks the same at any delay, so the first sample must already be 0.01.
    // Leftover noise would stand out, and a delay line merely cleared to zero would fail too.
    auto b = tone();
    process (*p, b);
    // The delayed dry path plays the recent input, not what the delay line
    // held the last time it was in use.
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (b.getSample (0, i), 0.01f, 1e-6f) << i;
}
