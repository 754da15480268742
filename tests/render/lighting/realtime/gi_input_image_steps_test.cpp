// The input image steps: byte order, dilation with and without chart ids, the 2 x 2 reduction
// and the post-processing that chains them.

#include "render/lighting/realtime/gi_input_image_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Image = std::vector<uint8_t>;

// Four bytes a texel. With alpha 0 everywhere, no texel counts as covered.
Image Blank(int32_t width, int32_t height) { return Image(size_t(width * height * 4), 0); }

// Nothing checks the position, so x and y must lie inside the image.
void Put(Image& image, int32_t width, int32_t x, int32_t y, std::initializer_list<uint8_t> texel)
{
    std::copy(texel.begin(), texel.end(), image.begin() + (y * width + x) * 4);
}

uint8_t AlphaAt(const Image& image, int32_t width, int32_t x, int32_t y) { return image[size_t((y * width + x) * 4 + 3)]; }

TEST(GIInputImageStepsTest, ARGBToRGBAMovesTheFirstByteLast)
{
    Image image = {10, 20, 30, 40, 1, 2, 3, 4};
    ARGBToRGBA(image.data(), 2, 1);
    EXPECT_EQ(image, (Image{20, 30, 40, 10, 2, 3, 4, 1}));
}

// A covered texel at x = 0 of a 5 x 1 row: one pass covers x = 1, two passes x = 2.
TEST(GIInputImageStepsTest, EachDilationPassFillsOneMoreTexel)
{
    constexpr int32_t Width = 5;
    Image image = Blank(Width, 1);
    Put(image, Width, 0, 0, {200, 100, 50, 255});
    // A pass reads its source and writes elsewhere, so a texel filled in a pass cannot feed its
    // neighbour in that same pass. That is why coverage grows by exactly one texel each time.
    for (int32_t passes : {1, 2}) {
        Image out = Blank(Width, 1);
        PostProcessGIInput(image.data(), Width, 1, out.data(), 0, passes, true, nullptr);
        for (int32_t x = 0; x < Width; ++x)
            EXPECT_EQ(AlphaAt(out, Width, x, 0) != 0, x <= passes) << passes << " passes, x " << x;
        EXPECT_EQ(out[4], 200);  // the mean of one covered neighbour is that neighbour
        EXPECT_EQ(out[5], 100);
    }
}

TEST(GIInputImageStepsTest, DilationWeighsByCoverageAndLeavesIsolatedTexelsAlone)
{
    constexpr int32_t Width = 3;
    Image image = Blank(Width, 1);
    Put(image, Width, 0, 0, {255, 0, 0, 255});
    Put(image, Width, 2, 0, {0, 0, 255, 51});
    Image out = Blank(Width, 1);
    DilateOnce(image.data(), out.data(), Width, 1, nullptr);
    // W = 1 + a with a = 51 / 255; red = 1 / W, blue = a / W; alpha = W / 2 (2 covered).
    const float a = 51.0f / 255.0f;
    const float w = 1.0f + a;
    // The results are cut, not rounded: with a = 0.2 and w = 1.2, red is 212.5 and becomes 212,
    // blue is 42.5 and becomes 42, and alpha is 0.6 x 255 = 153.
    EXPECT_EQ(out[4], uint8_t(1.0f / w * 255.0f));
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[6], uint8_t(a / w * 255.0f));
    EXPECT_EQ(out[7], uint8_t(w / 2.0f * 255.0f));

    // No covered neighbour: the texel stays as it was, its colour included.
    Image lonely = Blank(3, 3);
    Put(lonely, 3, 1, 1, {9, 8, 7, 0});
    // The target starts with a value found nowhere in the source, so a texel that the pass skips
    // instead of copying would show.
    Image lonelyOut(lonely.size(), 0xEE);
    DilateOnce(lonely.data(), lonelyOut.data(), 3, 3, nullptr);
    EXPECT_EQ(lonelyOut, lonely);
}

TEST(GIInputImageStepsTest, WithChartIdsABorderTexelIsFilledOnlyFromItsOwnChart)
{
    constexpr int32_t Width = 3;
    Image image = Blank(Width, 1);
    Put(image, Width, 0, 0, {255, 0, 0, 255});  // chart 1
    Put(image, Width, 2, 0, {0, 255, 0, 255});  // chart 2
    // The middle texel belongs to chart 2 and may take only the green on its right. Without the
    // ids it would mix red and green half and half.
    const int32_t charts[Width] = {1, 2, 2};
    Image out = Blank(Width, 1);
    DilateOnce(image.data(), out.data(), Width, 1, charts);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 255);
    EXPECT_EQ(out[7], 255);
}

// Uncovered texels at the image's corners and edges, among eight covered neighbours, in a
// one-texel-wide column, beyond the last whole group of four, and among neighbours of another
// chart. The values are those of a plain 3 x 3 gather summing row by row, left to right: the
// float sums depend on that order (the two corners differ by one in alpha).
TEST(GIInputImageStepsTest, UncoveredTexelsAreFilledFromTheirNeighboursInOneOrder)
{
    struct Texel {
        int32_t x, y;
        std::array<uint8_t, 4> value;
    };
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<Texel> texels;
        std::vector<int32_t> charts;
        int32_t x, y;
        std::array<uint8_t, 4> expected;
    };
    // Eight neighbours with different colours and coverages. The counter k runs 0 to 7 over them
    // and skips the centre; the last one gets 217, 52, 147, 227, so no value wraps past 255.
    std::vector<Texel> ring;
    for (int32_t i = 0, k = 0; i < 9; ++i)
        if (i != 4) {
            ring.push_back({i % 3, i / 3,
                            {uint8_t(k * 31), uint8_t(255 - k * 29), uint8_t(k * k * 3), uint8_t(17 + k * 30)}});
            ++k;
        }
    ring.push_back({1, 1, {5, 6, 7, 0}});
    std::vector<Texel> sameColour;
    for (int32_t i = 0; i < 9; ++i)
        sameColour.push_back({i % 3, i / 3, {100, 150, 200, uint8_t(i == 4 ? 0 : 255)}});
    // The centre gets a colour of its own so that a texel left alone can be told from one filled
    // with the neighbours' colour.
    sameColour[4].value = {9, 8, 7, 0};
    std::vector<Texel> run;
    for (int32_t x = 0; x < 5; ++x)
        run.push_back({x, 0, {uint8_t(x * 50), 60, 70, uint8_t(255 - x * 40)}});
    // Its only covered neighbour is x = 4 with 200, 60, 70, 95. The expected green is 59, because
    // the way through floats ends just below 60 and is then cut.
    run.push_back({5, 0, {1, 1, 1, 0}});
    // The column case by hand: red is (10 x 40 + 250 x 220) / 260 = 213.1, cut to 213, and alpha
    // is (40 + 220) / 2 = 130. In the corner cases alpha is (255 + 128 + 64) / 3 = 149, which one
    // order of summing brings just below, to 148. Their fourth texel is out of reach and must not
    // count.
    const Case cases[] = {
        {"top-left corner", 3, 3,
         {{1, 0, {200, 10, 30, 255}}, {0, 1, {20, 220, 40, 128}}, {1, 1, {90, 90, 250, 64}}, {2, 2, {1, 2, 3, 255}}},
         {}, 0, 0, {132, 81, 64, 148}},
        {"bottom-right corner", 3, 3,
         {{1, 2, {200, 10, 30, 255}}, {2, 1, {20, 220, 40, 128}}, {1, 1, {90, 90, 250, 64}}, {0, 0, {1, 2, 3, 255}}},
         {}, 2, 2, {132, 81, 64, 149}},
        {"eight covered neighbours", 3, 3, ring, {}, 1, 1, {148, 116, 79, 122}},
        {"neighbours of another chart", 3, 3, sameColour, {1, 1, 1, 1, 2, 1, 1, 1, 1}, 1, 1, {9, 8, 7, 0}},
        {"one-texel-wide column", 1, 3, {{0, 0, {10, 20, 30, 40}}, {0, 2, {250, 240, 230, 220}}}, {}, 0, 1,
         {213, 206, 199, 130}},
        {"after the last group of four", 6, 2, run, {}, 5, 0, {200, 59, 70, 95}},
        {"below it", 6, 2, run, {}, 5, 1, {200, 59, 70, 95}},
    };
    for (const Case& test : cases) {
        Image image = Blank(test.width, test.height);
        for (const Texel& texel : test.texels)
            Put(image, test.width, texel.x, texel.y, {texel.value[0], texel.value[1], texel.value[2], texel.value[3]});
        Image out(image.size(), 0xEE);
        DilateOnce(image.data(), out.data(), test.width, test.height, test.charts.empty() ? nullptr : test.charts.data());
        const size_t at = size_t((test.y * test.width + test.x) * 4);
        EXPECT_EQ((std::array<uint8_t, 4>{out[at], out[at + 1], out[at + 2], out[at + 3]}), test.expected) << test.name;
    }
}

// Scattered coverage over sizes that are not multiples of four, with and without charts: the
// digests are those of the plain 3 x 3 gather and the per-byte reduction, so any texel that
// comes out different, anywhere, shows.
TEST(GIInputImageStepsTest, ScatteredImagesKeepTheirDigestsThroughDilationAndReduction)
{
    // Uncovered texels get random colours too, so a step that lets such a colour leak into a sum
    // changes the digest. The number and order of the calls to next shape the image: changing them
    // changes every expected digest below.
    auto scattered = [](int32_t width, int32_t height, uint32_t seed) {
        Image image = Blank(width, height);
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int32_t i = 0; i < width * height; ++i) {
            const bool covered = next() % 5 < 2;
            for (int32_t c = 0; c < 3; ++c)
                image[size_t(i * 4 + c)] = uint8_t(next());
            image[size_t(i * 4 + 3)] = covered ? uint8_t(1 + next() % 255) : 0;
        }
        return image;
    };
    // Each byte is mixed into the running value, which wraps at 64 bits, so the order of the bytes
    // counts as well as their values.
    auto digest = [](const Image& bytes) {
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t byte : bytes)
            hash = (hash ^ byte) * 1099511628211ull;
        return hash;
    };
    constexpr int32_t Width = 37;
    constexpr int32_t Height = 23;
    const Image image = scattered(Width, Height, 88);
    // Blocks of 6 x 5 texels take the ids 0 to 2 in turn, so blocks side by side or one above the
    // other belong to different charts.
    std::vector<int32_t> charts(size_t(Width * Height));
    for (int32_t y = 0; y < Height; ++y)
        for (int32_t x = 0; x < Width; ++x)
            charts[size_t(y * Width + x)] = (x / 6 + y / 5) % 3;
    struct Run {
        const int32_t* charts;
        uint64_t once, twice;
    };
    for (const Run& run : {Run{nullptr, 0x734736057cb0669full, 0x5662d422daea432eull},
                           Run{charts.data(), 0x5e892c4df43bdbf7ull, 0x59a4f9426e37bcecull}}) {
        Image once(image.size()), twice(image.size());
        DilateOnce(image.data(), once.data(), Width, Height, run.charts);
        DilateOnce(once.data(), twice.data(), Width, Height, run.charts);
        EXPECT_EQ(digest(once), run.once) << (run.charts != nullptr ? "charts" : "no charts");
        EXPECT_EQ(digest(twice), run.twice) << (run.charts != nullptr ? "charts" : "no charts");
    }
    Image reduced = scattered(38, 22, 7);
    // The reduction works in place and leaves its 19 x 11 result packed at the front, so the
    // resize cuts off the leftover bytes before the digest.
    DownsampleBox2x2(reduced.data(), 38, 22);
    reduced.resize(19 * 11 * 4);
    EXPECT_EQ(digest(reduced), 0x5d5a3828f63f9bf8ull);

    // The chained steps, whichever of them read the image itself and which write out.
    const Image source = scattered(40, 24, 5);
    struct Chain {
        int32_t passes, levels;
        uint64_t digest;
    };
    for (const Chain& chain : {Chain{0, 1, 0x54d2b58ef39f0620ull}, Chain{2, 0, 0x074e6face0d3e823ull},
                               Chain{3, 2, 0x4c6715aeef572980ull}, Chain{0, 3, 0x2082921595395a32ull}}) {
        Image out(size_t((40 >> chain.levels) * (24 >> chain.levels) * 4));
        PostProcessGIInput(source.data(), 40, 24, out.data(), chain.levels, chain.passes, true, nullptr);
        EXPECT_EQ(digest(out), chain.digest) << chain.passes << " passes, " << chain.levels << " levels";
    }
}

// The steps written plainly, one texel and one channel at a time, as the sums must be made:
// neighbours row by row, left to right, each channel's share (c / 255) x (coverage / 255).
void ReferenceDilate(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, const int32_t* charts)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = size_t(y * width + x);
            // The texel is copied first, so every way out of the loop below leaves its own bytes
            // in place. Source and target must be separate images, since later texels still read
            // the source.
            std::copy(source + at * 4, source + at * 4 + 4, target + at * 4);
            if (source[at * 4 + 3] != 0)
                continue;
            float sums[4] = {0, 0, 0, 0};
            int32_t covered = 0;
            for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
                for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                    // Places outside the image are skipped, not clamped to the edge, so they add
                    // nothing to the sums or to the count.
                    if (ny < 0 || ny >= height || nx < 0 || nx >= width)
                        continue;
                    const size_t n = size_t(ny * width + nx);
                    const uint8_t* texel = source + n * 4;
                    // The centre needs no test of its own: it is uncovered, so its zero alpha
                    // drops it here.
                    if (texel[3] == 0 || (charts != nullptr && charts[n] != charts[at]))
                        continue;
                    const float coverage = float(texel[3]) / 255.0f;
                    for (int32_t c = 0; c < 3; ++c)
                        sums[c] += float(texel[c]) / 255.0f * coverage;
                    sums[3] += coverage;
                    ++covered;
                }
            }
            // A texel without enough covered neighbours keeps its copied bytes. The divisions
            // below need at least one.
            if (!(float(covered) > DilationFillThreshold))
                continue;
            for (int32_t c = 0; c < 4; ++c) {
                // Colour is divided by the summed coverage, alpha by the number of covered
                // neighbours, so faint neighbours weigh less in the colour but still lower the
                // alpha.
                const float unit = c < 3 ? sums[c] / sums[3] : sums[3] / float(covered);
                target[at * 4 + size_t(c)] = uint8_t(std::clamp(int32_t(unit * 255.0f), 0, 255));
            }
        }
    }
}

Image ReferencePostProcess(const Image& image, int32_t width, int32_t height, int32_t levels, int32_t passes,
                           const int32_t* charts)
{
    Image current = image;
    // All passes run before any reduction, because the chart ids have one entry for each texel of
    // the full size.
    for (int32_t pass = 0; pass < passes; ++pass) {
        Image next(current.size());
        ReferenceDilate(current.data(), next.data(), width, height, charts);
        current = std::move(next);
    }
    for (int32_t level = 0; level < levels; ++level) {
        Image reduced(size_t((width / 2) * (height / 2) * 4));
        for (int32_t y = 0; y < height / 2; ++y)
            for (int32_t x = 0; x < width / 2; ++x)
                for (int32_t c = 0; c < 4; ++c) {
                    auto at = [&](int32_t sx, int32_t sy) { return uint32_t(current[size_t((sy * width + sx) * 4 + c)]); };
                    const uint32_t sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                         at(2 * x + 1, 2 * y + 1);
                    // The sum of four bytes reaches 1020, so it is kept in 32 bits, and the shift
                    // by two gives the floor of the mean.
                    reduced[size_t((y * (width / 2) + x) * 4 + c)] = uint8_t(sum >> 2);
                }
        current = std::move(reduced);
        // The size changes only after the whole level is done, because the lambda above uses width
        // as the row length of the image being read.
        width /= 2;
        height /= 2;
    }
    return current;
}

// Random images of many sizes, densities and coverages, with and without charts, through every
// chain of passes and levels: each output byte is the plain form's.
TEST(GIInputImageStepsTest, RandomImagesComeOutAsThePlainStepsGiveThem)
{
    // A fixed seed gives the same images on every run, so a failure can be repeated.
    uint32_t seed = 20261228u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    struct Size {
        int32_t width, height;
    };
    int32_t compared = 0;
    // One kept work memory across every case, so that sizes shrink and grow under it.
    GIInputWorkBuffers kept(MemoryLabel::LabelTempThread);
    for (const Size size : {Size{1, 1}, Size{1, 6}, Size{2, 2}, Size{6, 1}, Size{3, 7}, Size{8, 8}, Size{18, 10},
                            Size{33, 32}, Size{64, 46}, Size{130, 66}}) {
        // About this many texels in ten are covered, from sparse to nearly full.
        for (int32_t density : {1, 5, 9}) {
            for (const bool fullCoverage : {true, false}) {
                Image image = Blank(size.width, size.height);
                for (int32_t i = 0; i < size.width * size.height; ++i) {
                    for (int32_t c = 0; c < 3; ++c)
                        image[size_t(i * 4 + c)] = uint8_t(next());
                    const bool covered = int32_t(next() % 10) < density;
                    image[size_t(i * 4 + 3)] = !covered ? 0 : fullCoverage ? 255 : uint8_t(1 + next() % 255);
                }
                // Square blocks of 1 to 5 texels. One block to the right adds 7 and one block down
                // adds 3, both leaving 3 when divided by 4, so blocks that share a side have
                // different ids.
                std::vector<int32_t> charts(size_t(size.width * size.height));
                const int32_t block = 1 + int32_t(next() % 5);
                for (int32_t y = 0; y < size.height; ++y)
                    for (int32_t x = 0; x < size.width; ++x)
                        charts[size_t(y * size.width + x)] = int32_t((x / block * 7 + y / block * 3) % 4);
                for (const int32_t* chartIds : std::initializer_list<const int32_t*>{nullptr, charts.data()}) {
                    for (int32_t passes = 0; passes <= 3; ++passes) {
                        for (int32_t levels = 0; levels <= 2; ++levels) {
                            // A level needs both sides to divide evenly and to stay above zero. 18
                            // x 10 takes one level but not two, since 18 | 10 = 26 and 26 & 3 = 2.
                            if ((size.width >> levels) == 0 || (size.height >> levels) == 0 ||
                                ((size.width | size.height) & ((1 << levels) - 1)) != 0)
                                continue;
                            const Image expected =
                                ReferencePostProcess(image, size.width, size.height, levels, passes, chartIds);
                            Image out(expected.size(), 0xEE);
                            PostProcessGIInput(image.data(), size.width, size.height, out.data(), levels, passes, true,
                                               chartIds);
                            ASSERT_EQ(out, expected) << size.width << " x " << size.height << ", density " << density
                                                     << ", full " << fullCoverage << ", charts " << (chartIds != nullptr)
                                                     << ", " << passes << " passes, " << levels << " levels";
                            // The target is overwritten again so that the first call's result
                            // cannot pass for the second's.
                            std::fill(out.begin(), out.end(), 0xEE);
                            ASSERT_TRUE(PostProcessGIInput(image.data(), size.width, size.height, out.data(), levels,
                                                           passes, true, chartIds, kept));
                            ASSERT_EQ(out, expected) << "kept work memory, " << size.width << " x " << size.height
                                                     << ", " << passes << " passes, " << levels << " levels";
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    // Guards against the skipping above leaving little to compare. The sizes allow 16 pairs of
    // size and level, times 3 densities, 2 coverages, 2 chart choices and 4 passes, which makes
    // 768.
    EXPECT_GT(compared, 500);

    // Work memory that cannot be had leaves out untouched and says so.
    Image out(16, 0xEE);
    const Image tiny = Blank(2, 2);
    // The stated size needs 3,200,000,000 bytes, more than a signed 32-bit number holds, while the
    // image has 16. The call must therefore give up before it reads the source.
    EXPECT_FALSE(PostProcessGIInput(tiny.data(), 40000, 20000, out.data(), 1, 2, true, nullptr, kept));
    EXPECT_EQ(out, Image(16, 0xEE));
}

TEST(GIInputImageStepsTest, TheReductionIsTheFloorOfTheMeanWithPackedRows)
{
    constexpr int32_t Width = 4;
    Image image = Blank(Width, 2);
    Put(image, Width, 0, 0, {1, 4, 255, 3});
    Put(image, Width, 1, 0, {2, 4, 255, 3});
    Put(image, Width, 0, 1, {2, 4, 255, 3});
    Put(image, Width, 1, 1, {2, 3, 254, 2});
    Put(image, Width, 2, 0, {8, 8, 8, 8});
    DownsampleBox2x2(image.data(), Width, 2);
    // By hand, the first texel is 7 / 4 = 1, 15 / 4 = 3, 1019 / 4 = 254 and 11 / 4 = 2. The second
    // has one texel of 8 among zeros, so 8 / 4 = 2, and it follows at byte 4 without a gap.
    EXPECT_EQ(Image(image.begin(), image.begin() + 8), (Image{1, 3, 254, 2, 2, 2, 2, 2}));

    // Post-processing chains a pass and a level: 4 x 4 in, 2 x 2 out.
    Image big = Blank(4, 4);
    // Every texel is covered, so the dilation pass changes nothing and the expected values are
    // plain means: 100 / 4 = 25 for the first texel and 500 / 4 = 125 for the fourth.
    for (int32_t i = 0; i < 16; ++i)
        Put(big, 4, i % 4, i / 4, {uint8_t(i * 10), 0, 0, 255});
    Image out = Blank(2, 2);
    PostProcessGIInput(big.data(), 4, 4, out.data(), 1, 1, true, nullptr);
    EXPECT_EQ(out[0], (0 + 10 + 40 + 50) / 4);
    EXPECT_EQ(out[12], (100 + 110 + 140 + 150) / 4);
    // With the flag off the image is copied as it is and the passes and levels are ignored, so the
    // target must have room for the full 4 x 4, not the reduced size.
    Image copy = Blank(4, 4);
    PostProcessGIInput(big.data(), 4, 4, copy.data(), 1, 1, false, nullptr);
    EXPECT_EQ(copy, big);
}

}  // namespace
