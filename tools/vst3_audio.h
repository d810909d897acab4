// Audio as the host hands it to a plug-in and takes it back, and WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vst3_host
{

// Deinterleaved audio, as read from or written to a WAV file.
struct Audio
{
    double sample_rate = 48000.0;
    std::vector<std::vector<float>> channels;

    int num_channels() const { return (int) channels.size(); }
    int64_t length() const { return channels.empty() ? 0 : (int64_t) channels.front().size(); }
    static Audio silence (int num_channels, int64_t length, double sample_rate);
};

bool read_wav (const std::string& path, Audio& audio, std::string* error);
// bits: 16 or 24 (integer PCM) or 32 (IEEE float).
bool write_wav (const std::string& path, const Audio& audio, int bits, std::string* error);

} // namespace vst3_host
