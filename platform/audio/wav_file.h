#pragma once
// Mixed sound to and from WAV files (32-bit float samples) through libsndfile, for the memory
// output's results.

#include <cstdint>
#include <vector>

namespace AudioEngine {

// Writes frames x channels interleaved floats; false when the file cannot be written.
bool WriteWavFile(const char* path, const float* samples, uint32_t frames, int32_t channels, int32_t sampleRate);
// Reads a whole file as interleaved floats; false when it cannot be read.
bool ReadWavFile(const char* path, std::vector<float>& samples, int32_t* channels, int32_t* sampleRate);

}  // namespace AudioEngine
