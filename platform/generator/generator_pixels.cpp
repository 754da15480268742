/*
 * Computes an output pixel on demand from the instance's current input values; nothing is cached
 * between calls. EvaluateGeneratorPixel picks the formula, and the helpers turn an input id into a
 * colour, an integer or a sampled image pixel. A Channels output calls back into it for its source
 * outputs, one level deep. A missing input gives a fallback value, because the functions have no
 * way to report an error.
 */
#include "platform/generator/generator_pixels.h"

#include <cmath>
#include <cstring>

namespace {

uint8_t ToByte(float value)
{
    // The negated comparison also catches NaN, which fails every comparison; lround would give no
    // defined result for it.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Rounds to the nearest byte: 0.5 becomes 127.5 and then 128. The tests above keep the product
    // between 0 and 255, so the cast cannot wrap.
    return uint8_t(std::lround(value * 255.0f));
}

const GeneratorInputValue* ValueOf(const GeneratorInstanceObject& instance, uint32_t inputId)
{
    // The position serves both vectors: values[i] belongs to package.inputs[i], so the two must
    // keep the same order and length.
    for (size_t position = 0; position < instance.package.inputs.size(); ++position) {
        if (instance.package.inputs[position].id == inputId)
            return &instance.values[position];
    }
    return nullptr;
}

// A float input as a colour: one float is grey, missing components are 0, alpha 1.
GeneratorPixel ColourOf(const GeneratorInstanceObject& instance, uint32_t inputId)
{
    const GeneratorFormat::Input* input = instance.package.FindInput(inputId);
    const GeneratorInputValue* value = ValueOf(instance, inputId);
    GeneratorPixel pixel;
    pixel.channels[3] = 255;
    if (input == nullptr || value == nullptr)
        return pixel;
    float components[4];
    std::memcpy(components, value->words, sizeof(components));
    if (input->valueType == 0) {
        pixel.channels[0] = pixel.channels[1] = pixel.channels[2] = ToByte(components[0]);
        return pixel;
    }
    // A float type's number is one less than its component count: type 2 copies channels 0 to 2
    // and keeps the alpha of 255, type 3 replaces alpha too.
    for (uint32_t c = 0; c <= input->valueType && c < 4; ++c)
        pixel.channels[c] = ToByte(components[c]);
    return pixel;
}

int32_t IntegerOf(const GeneratorInstanceObject& instance, uint32_t inputId)
{
    const GeneratorInputValue* value = ValueOf(instance, inputId);
    if (value == nullptr)
        return 0;
    int32_t integer = 0;
    std::memcpy(&integer, &value->words[0], 4);
    return integer;
}

// The descriptor's pixel at the position scaled from (x, y) of a width x height output; black
// and transparent without pixels.
GeneratorPixel ImagePixel(const uint8_t* descriptor, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    GeneratorPixel pixel;
    if (descriptor == nullptr)
        return pixel;
    const uint8_t* pixels = nullptr;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    std::memcpy(&pixels, descriptor + GeneratorLayout::DescriptorPixels, sizeof(pixels));
    std::memcpy(&imageWidth, descriptor + GeneratorLayout::DescriptorWidth, 2);
    std::memcpy(&imageHeight, descriptor + GeneratorLayout::DescriptorHeight, 2);
    const uint8_t layout = descriptor[GeneratorLayout::DescriptorLayout];
    const uint32_t bytesPerPixel = GeneratorLayout::LayoutBytesPerPixel(layout);
    if (pixels == nullptr || imageWidth == 0 || imageHeight == 0 || bytesPerPixel == 0)
        return pixel;
    // Multiplying before dividing keeps the result below imageWidth as long as x is below width:
    // for an image 4 wide and an output 8 wide, x = 7 gives 28 / 8 = 3, the last column.
    const uint64_t sx = uint64_t(x) * imageWidth / width;
    const uint64_t sy = uint64_t(y) * imageHeight / height;
    const uint8_t* source = pixels + (sy * imageWidth + sx) * bytesPerPixel;
    const bool sixteen = (layout & GeneratorLayout::LayoutSixteenBits) != 0;
    const uint32_t channelBytes = sixteen ? 2 : 1;
    const uint32_t channelCount = bytesPerPixel / channelBytes;
    // A 16-bit channel is little-endian; its high byte is the 8-bit value.
    auto channel = [&](uint32_t c) { return source[c * channelBytes + channelBytes - 1]; };
    if (channelCount == 1) {
        pixel.channels[0] = pixel.channels[1] = pixel.channels[2] = channel(0);
        pixel.channels[3] = 255;
        return pixel;
    }
    for (uint32_t c = 0; c < 3; ++c)
        pixel.channels[c] = channel(c);
    pixel.channels[3] = channelCount == 4 ? channel(3) : 255;
    return pixel;
}

}  // namespace

namespace GeneratorLayout {

bool IsKnownImageLayout(uint8_t layout) { return LayoutBytesPerPixel(layout) != 0; }

uint32_t LayoutBytesPerPixel(uint8_t layout)
{
    switch (layout) {
    case 0: return 4;
    case 8: return 3;
    case 12: return 1;
    case 16: return 8;
    case 24: return 6;
    case 28: return 2;
    default: return 0;
    }
}

}  // namespace GeneratorLayout

GeneratorPixel EvaluateGeneratorPixel(const GeneratorInstanceObject& instance, const GeneratorFormat::Output& output,
                                      uint32_t x, uint32_t y)
{
    using GeneratorFormat::Formula;
    switch (output.formula) {
    case Formula::FlatColour:
        return ColourOf(instance, output.operandA);
    case Formula::PassThrough: {
        const GeneratorInputValue* value = ValueOf(instance, output.operandA);
        return ImagePixel(value != nullptr ? value->descriptor : nullptr, x, y, output.width, output.height);
    }
    case Formula::Checker: {
        // A size of zero or less becomes 1; otherwise the divisions below could divide by zero, or
        // a negative size would turn into a huge unsigned one.
        const int32_t cell = IntegerOf(instance, output.operandB) > 0 ? IntegerOf(instance, output.operandB) : 1;
        // With cells of 8, pixel (9, 3) lies in column 1, row 0; the sum is odd, so it is dark.
        // Pixel (9, 8) gives 1 + 1 and is light.
        const bool light = ((x / uint32_t(cell)) + (y / uint32_t(cell))) % 2 == 0;
        if (light)
            return ColourOf(instance, output.operandA);
        GeneratorPixel dark;
        dark.channels[3] = 255;
        return dark;
    }
    case Formula::Channels: {
        GeneratorPixel pixel;
        for (uint32_t c = 0; c < 4; ++c) {
            const GeneratorFormat::Channel& channel = output.channels[c];
            const GeneratorFormat::Output* source = instance.package.FindOutput(channel.sourceOutput);
            if (source == nullptr || source->formula == Formula::Channels)
                continue;  // the parser refuses both; a package never gets here with them
            const uint32_t sx = uint32_t(uint64_t(x) * source->width / output.width);
            const uint32_t sy = uint32_t(uint64_t(y) * source->height / output.height);
            // The recursion ends at the source, since a source that is itself a Channels output
            // was skipped above.
            const uint8_t value = EvaluateGeneratorPixel(instance, *source, sx, sy).channels[channel.channel & 3];
            // The remap stretches the byte over from..to: with from 1 and to 0, a byte of 255
            // becomes 0 and a byte of 0 becomes 255. ToByte clamps results outside 0..1.
            pixel.channels[c] =
                output.remap != 0 ? ToByte(channel.from + (channel.to - channel.from) * (float(value) / 255.0f)) : value;
        }
        return pixel;
    }
    }
    return GeneratorPixel();
}
