#pragma once
// Writes small Ogg movies for the tests and the fuzz seeds through libogg, libtheora's encoder
// and libvorbis's encoder: flat-coloured Theora frames and a sine tone, interleaved by page
// time the way a muxer does, with every stream's first page in front.

#include <cstdint>
#include <vector>

struct TestMovieColour {
    uint8_t y = 16;
    uint8_t u = 128;
    uint8_t v = 128;
};

struct TestMovieLayout {
    // Video: a picture of width x height (a frame rounded up to 16), frames flat colours at
    // fps frames per second; no video stream when frames is empty.
    int32_t width = 64;
    int32_t height = 48;
    int32_t pictureX = 0;
    int32_t pictureY = 0;
    int32_t fps = 4;
    std::vector<TestMovieColour> frames;
    // Rows of the picture that take the next colour of the list instead (0: none), to see
    // which way up a picture lands.
    int32_t stripeRows = 0;
    // Audio: channels x rate, a sine of toneHz at amplitude 0.5 for seconds; none when
    // channels is 0. audioStreams above 1 adds copies of the stream with other serial numbers.
    int32_t channels = 1;
    int32_t rate = 44100;
    double toneHz = 440.0;
    double seconds = 1.0;
    int32_t audioStreams = 1;
    // A duration comment in both streams, when not empty.
    const char* durationComment = nullptr;
};

std::vector<uint8_t> WriteTestMovie(const TestMovieLayout& layout);

// The samples libvorbis itself decodes from the movie's first Vorbis stream, interleaved.
std::vector<float> DecodeTestMovieAudio(const std::vector<uint8_t>& movie, int32_t& channels, int32_t& rate);
