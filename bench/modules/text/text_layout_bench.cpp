// The text layout and its cache beside their baselines:
// - layout throughput: 1 MB of Latin text (words of two to nine letters, sentences ending in a
//   full stop) laid out in DejaVu Sans at size 16 with wrap width 500 and a warm atlas, beside a
//   memcpy of what the layout writes (four 60-byte vertices a character and a cursor position),
//   the memory bandwidth floor. Target: within 4 times the memcpy.
// - cache lookup: one Populate that hits among 1000 live generators (the hit is the last made),
//   beside one layout of the same text. Target: the lookup at most 5% of the layout.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/text_fixture_font.h"
#include "modules/text/text_generator.h"
#include "modules/text/text_layout.h"

namespace {

constexpr size_t TextBytes = 1 << 20;

// Deterministic Latin words: a small linear generator picks lengths and letters.
std::u16string LatinText(size_t units)
{
    std::u16string text;
    text.reserve(units);
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int32_t words = 0;
    while (text.size() < units) {
        const uint32_t length = 2 + next() % 8;
        for (uint32_t i = 0; i < length && text.size() < units; ++i)
            text.push_back(char16_t('a' + next() % 26));
        text.push_back(++words % 12 == 0 ? u'.' : u' ');
    }
    text.resize(units);
    return text;
}

const std::u16string& MegabyteText()
{
    static const std::u16string text = LatinText(TextBytes / sizeof(char16_t));
    return text;
}

TextLayoutSettings WrappedSettings()
{
    TextLayoutSettings settings;
    settings.extents = Vector2f(500.0f, 1e30f);
    settings.deviceColourOrder = true;
    return settings;
}

void LayOut(Font& font, const std::u16string& text, DynamicArray<UIMeshVertex>& vertices)
{
    TextLayout layout;
    layout.Construct(text, font, WrappedSettings(), vertices);
    layout.Prepare();
    uint32_t flags = 0;
    benchmark::DoNotOptimize(layout.Run(flags));
    benchmark::DoNotOptimize(layout.GetVertexCount());
    layout.Destruct();
}

void BM_TextLayoutMegabyte(benchmark::State& state)
{
    Font& font = TextFixtureFont();
    const std::u16string& text = MegabyteText();
    DynamicArray<UIMeshVertex> vertices(Label68);
    // Every laid-out character fits one 16-bit mesh's limit; the run is cut in such chunks.
    constexpr size_t Chunk = TextLayout::MaximumCharacters;
    vertices.ResizeZeroFilled(uint32_t(4 * Chunk + 4), Label68);
    std::vector<std::u16string> chunks;
    for (size_t start = 0; start < text.size(); start += Chunk)
        chunks.push_back(text.substr(start, Chunk));
    LayOut(font, chunks[0], vertices);  // warms the atlas
    for (auto _ : state)
        for (const std::u16string& chunk : chunks)
            LayOut(font, chunk, vertices);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TextBytes));
}
BENCHMARK(BM_TextLayoutMegabyte)->Unit(benchmark::kMillisecond);

void BM_TextLayoutBaselineMemcpyOfItsOutput(benchmark::State& state)
{
    const size_t characters = TextBytes / sizeof(char16_t);
    const size_t bytes = characters * (4 * sizeof(UIMeshVertex) + sizeof(Vector2f));
    std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TextBytes));
}
BENCHMARK(BM_TextLayoutBaselineMemcpyOfItsOutput)->Unit(benchmark::kMillisecond);

const std::u16string LookupText = u"The quick brown fox jumps over the lazy dog";

void BM_TextGeneratorCacheLookupAmong1000(benchmark::State& state)
{
    Font& font = TextFixtureFont();
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < 999; ++i)
        texts.push_back(LookupText + u" " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(size_t(i / 26), u'!'));
    texts.push_back(LookupText);
    TextGeneratorSettings settings;
    settings.font = &font.Data();
    for (const std::u16string& text : texts) {
        settings.text = text;
        TextGenerator::Populate(settings);
    }
    settings.text = LookupText;
    for (auto _ : state)
        benchmark::DoNotOptimize(TextGenerator::Populate(settings));
    TextGeneratorCache::Clear();
}
BENCHMARK(BM_TextGeneratorCacheLookupAmong1000)->Unit(benchmark::kMicrosecond);

void BM_TextGeneratorBaselineOneLayout(benchmark::State& state)
{
    Font& font = TextFixtureFont();
    DynamicArray<UIMeshVertex> vertices(Label68);
    vertices.ResizeZeroFilled(uint32_t(4 * LookupText.size() + 4), Label68);
    for (auto _ : state)
        LayOut(font, LookupText, vertices);
}
BENCHMARK(BM_TextGeneratorBaselineOneLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
