// UTF-8 to UTF-16 over 100 MB of mixed text (ASCII, two- and three-byte sequences) beside
// glibc's iconv from UTF-8 to UTF-16LE on the same text. Target: at most 1x iconv's time.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/utf8_converter.h"

namespace {

// Converts one generated text from UTF-8 to UTF-16 per iteration, with Utf8ToUtf16Array in one
// benchmark and iconv in the other. Both take the text from Text(), which builds it on the first
// call, and both count the UTF-8 input bytes as the bytes processed.
constexpr size_t TextBytes = size_t(100) << 20;

const std::string& Text()
{
    static const std::string text = [] {
        const char* pieces[] = {"plain ascii words ", "\xC3\xA9t\xC3\xA9 ", "\xE2\x82\xAC\xE6\x97\xA5 ", "x"};
        std::string filled;
        // The longest piece has 18 bytes and is added only while the text is below TextBytes, so
        // the text ends at most 17 bytes over and the spare 32 prevent a reallocation.
        filled.reserve(TextBytes + 32);
        uint32_t state = 0x9E3779B9u;
        while (filled.size() < TextBytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            filled += pieces[state % 4];
        }
        return filled;
    }();
    return text;
}

void Utf8ToUtf16ArrayBench(benchmark::State& state)
{
    const std::string& text = Text();
    DynamicArray<char16_t> units(Label66);
    for (auto _ : state) {
        Utf8ToUtf16Array(text.data(), uint32_t(text.size()), units);
        benchmark::DoNotOptimize(units.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void IconvBaseline(benchmark::State& state)
{
    const std::string& text = Text();
    // UTF-16 needs at most two bytes for each UTF-8 byte, the ASCII case, so twice the input is
    // enough.
    std::vector<char> out(text.size() * 2 + 16);
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        // iconv moves both pointers and lowers both counts, so all four are set again for each
        // pass.
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* target = out.data();
        size_t outLeft = out.size();
        iconv(converter, &in, &inLeft, &target, &outLeft);
        benchmark::DoNotOptimize(target);
    }
    iconv_close(converter);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(Utf8ToUtf16ArrayBench)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
