#include "render/lighting/realtime/gi_input_image_steps.h"

#include <cstring>
#include <utility>

#include "core/containers/dynamic_array.h"

void ARGBToRGBA(uint8_t* texels, int32_t width, int32_t height)
{
    const size_t count = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* texel = texels + i * 4;
        const uint8_t first = texel[0];
        texel[0] = texel[1];
        texel[1] = texel[2];
        texel[2] = texel[3];
        texel[3] = first;
    }
}

namespace {

void FillTexel(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t x, int32_t y,
               const int32_t* chartIds)
{
    const size_t centre = size_t(y) * size_t(width) + size_t(x);
    float weight = 0.0f;
    float sums[3] = {0.0f, 0.0f, 0.0f};
    int32_t covered = 0;
    for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
        if (ny < 0 || ny >= height)
            continue;
        for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
            if (nx < 0 || nx >= width)
                continue;
            const size_t index = size_t(ny) * size_t(width) + size_t(nx);
            if (chartIds != nullptr && chartIds[index] != chartIds[centre])
                continue;
            const uint8_t* texel = source + index * 4;
            if (texel[3] == 0)
                continue;
            const float alpha = float(texel[3]) / 255.0f;
            weight += alpha;
            for (int32_t c = 0; c < 3; ++c)
                sums[c] += alpha * (float(texel[c]) / 255.0f);
            ++covered;
        }
    }
    uint8_t* out = target + centre * 4;
    if (float(covered) > DilationFillThreshold) {
        for (int32_t c = 0; c < 3; ++c)
            out[c] = uint8_t(sums[c] / weight * 255.0f);
        out[3] = uint8_t(weight / float(covered) * 255.0f);
    } else {
        std::memcpy(out, source + centre * 4, 4);
    }
}

}  // namespace

void DilateOnce(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, const int32_t* chartIds)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = source + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x) {
            if (row[size_t(x) * 4 + 3] != 0)
                std::memcpy(target + (size_t(y) * size_t(width) + size_t(x)) * 4, row + size_t(x) * 4, 4);
            else
                FillTexel(source, target, width, height, x, y, chartIds);
        }
    }
}

void DownsampleBox2x2(uint8_t* texels, int32_t width, int32_t height)
{
    const int32_t outWidth = width / 2;
    const int32_t outHeight = height / 2;
    // Output texel (x, y) lies at or before the first texel of its block, so writing in order
    // never overwrites a source texel still to be read.
    for (int32_t y = 0; y < outHeight; ++y) {
        const uint8_t* top = texels + size_t(2 * y) * size_t(width) * 4;
        const uint8_t* bottom = top + size_t(width) * 4;
        uint8_t* out = texels + size_t(y) * size_t(outWidth) * 4;
        for (int32_t x = 0; x < outWidth; ++x) {
            const size_t left = size_t(2 * x) * 4;
            for (int32_t c = 0; c < 4; ++c) {
                const uint32_t sum = uint32_t(top[left + size_t(c)]) + top[left + 4 + size_t(c)] +
                                     bottom[left + size_t(c)] + bottom[left + 4 + size_t(c)];
                out[size_t(x) * 4 + size_t(c)] = uint8_t(sum >> 2);
            }
        }
    }
}

void PostProcessGIInput(const uint8_t* image, int32_t width, int32_t height, uint8_t* out, int32_t levels,
                        int32_t passes, bool postProcess, const int32_t* chartIds)
{
    const size_t bytes = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4;
    if (!postProcess) {
        std::memcpy(out, image, bytes);
        return;
    }
    // Two work buffers: on the stack under 2,000 bytes, else temporary memory.
    constexpr size_t StackBytes = 2000;
    uint8_t stackA[StackBytes];
    uint8_t stackB[StackBytes];
    DynamicArray<uint8_t> heapA(MemoryLabel::LabelTempThread);
    DynamicArray<uint8_t> heapB(MemoryLabel::LabelTempThread);
    uint8_t* a = stackA;
    uint8_t* b = stackB;
    if (bytes >= StackBytes) {
        heapA.Resize(uint32_t(bytes));
        heapB.Resize(uint32_t(bytes));
        a = heapA.Data();
        b = heapB.Data();
    }
    std::memcpy(a, image, bytes);
    std::memset(b, 0, bytes);
    for (int32_t pass = 0; pass < passes; ++pass) {
        DilateOnce(a, b, width, height, chartIds);
        std::swap(a, b);
    }
    int32_t w = width;
    int32_t h = height;
    for (int32_t level = 0; level < levels; ++level) {
        DownsampleBox2x2(a, w, h);
        w /= 2;
        h /= 2;
    }
    std::memcpy(out, a, size_t(w) * size_t(h) * 4);
}
