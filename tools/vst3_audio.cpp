/*
 * Moves audio between WAV files and the deinterleaved float vectors of Audio, using JUCE's reader
 * and writer. Both directions resolve paths the same way and report failure through fail. Reading
 * loads the whole file at once; writing checks its arguments first, then goes through the samples
 * in chunks.
 */
#include "vst3_audio.h"
#include "vst3_internal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <limits>

namespace vst3_host
{

// Negative arguments count as zero: (2, -5) gives two empty channels, (-1, 100) gives none, and
// length() is 0 for both.
Audio Audio::silence (int num_channels, int64_t length, double rate)
{
    Audio audio;
    audio.sample_rate = rate;
    audio.channels.assign ((size_t) std::max (0, num_channels), std::vector<float> ((size_t) std::max<int64_t> (0, length), 0.0f));
    return audio;
}

namespace
{
juce::File file_for (const std::string& path)
{
    // Relative paths start at the working directory; getChildFile takes an absolute path as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// True for no channels at all, so write_wav tests the channel count separately.
bool same_lengths (const Audio& audio)
{
    return std::all_of (audio.channels.begin(), audio.channels.end(),
                        [&] (const auto& channel) { return (int64_t) channel.size() == audio.length(); });
}
} // namespace

bool read_wav (const std::string& path, Audio& audio, std::string* error)
{
    auto stream = file_for (path).createInputStream();
    if (stream == nullptr)
        return fail (error, "cannot open " + path);

    juce::WavAudioFormat format;
    // The reader takes over the stream here, and the true has JUCE delete it even when no reader
    // can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return fail (error, path + " is not a WAV file JUCE can read");

    const auto length = (int64_t) reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    // AudioBuffer takes int sizes, so the length has to be checked before the casts below. Zero
    // length passes and yields empty channels.
    if (channels <= 0 || length < 0 || length > (int64_t) std::numeric_limits<int>::max())
        return fail (error, path + ": unsupported channel count or length");

    juce::AudioBuffer<float> buffer (channels, (int) length);
    if (length > 0 && ! reader->read (&buffer, 0, (int) length, 0, true, true))
        return fail (error, "read error in " + path);

    // The caller's audio is first touched here, so a failed read leaves it as it was.
    audio.sample_rate = reader->sampleRate;
    audio.channels.assign ((size_t) channels, {});
    for (int c = 0; c < channels; ++c)
        audio.channels[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    return true;
}

bool write_wav (const std::string& path, const Audio& audio, int bits, std::string* error)
{
    if (bits != 16 && bits != 24 && bits != 32)
        return fail (error, "bits must be 16, 24 or 32");
    if (audio.num_channels() <= 0)
        return fail (error, "no channels to write");
    // All are written for the first one's length: a shorter one would be
    // read past its end.
    if (! same_lengths (audio))
        return fail (error, "the channels differ in length");

    const auto file = file_for (path);
    // JUCE opens an existing file for appending, so the old one must go first, or the new header
    // would follow its data. The argument checks come earlier, so a call they reject leaves the
    // old file in place.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return fail (error, "cannot create " + path);

    juce::WavAudioFormat format;
    // The writer owns the stream only once it exists. Until then the unique_ptr keeps it, so it is
    // freed if creation fails.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), audio.sample_rate, (unsigned) audio.num_channels(), bits, {}, 0));
    if (writer == nullptr)
        return fail (error, "cannot write WAV with these settings");
    stream.release();   // the writer owns it now

    std::vector<const float*> pointers ((size_t) audio.num_channels());
    const int64_t chunk = 1 << 16;
    // 150000 samples go out as 65536, 65536 and 18928. An empty length skips the loop.
    for (int64_t pos = 0; pos < audio.length(); pos += chunk)
    {
        const auto n = (int) std::min (chunk, audio.length() - pos);
        for (size_t c = 0; c < pointers.size(); ++c)
            pointers[c] = audio.channels[c].data() + pos;
        if (! writer->writeFromFloatArrays (pointers.data(), audio.num_channels(), n))
            return fail (error, "write error in " + path);
    }
    return true;
}

} // namespace vst3_host
