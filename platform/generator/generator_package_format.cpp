#include "platform/generator/generator_package_format.h"

#include <cstring>

namespace GeneratorFormat {

bool IsFloatType(uint32_t valueType) { return valueType <= 3; }
bool IsIntegerType(uint32_t valueType) { return valueType == 4 || (valueType >= 8 && valueType <= 10); }
bool IsKnownType(uint32_t valueType)
{
    return IsFloatType(valueType) || IsIntegerType(valueType) || valueType == ValueImage;
}

bool IsKnownFormat(uint8_t format)
{
    return format == 0 || format == 1 || format == 7 || format == 11 || format == 17;
}

const Input* Package::FindInput(uint32_t id) const
{
    for (const Input& input : inputs) {
        if (input.id == id)
            return &input;
    }
    return nullptr;
}

const Output* Package::FindOutput(uint32_t id) const
{
    for (const Output& output : outputs) {
        if (output.id == id)
            return &output;
    }
    return nullptr;
}

namespace {

// Reads little-endian fields from a range; every read checks what remains first.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}

    bool U8(uint8_t& value)
    {
        if (size - position < 1)
            return false;
        value = bytes[position++];
        return true;
    }
    bool U16(uint16_t& value)
    {
        if (size - position < 2)
            return false;
        value = uint16_t(bytes[position] | (bytes[position + 1] << 8));
        position += 2;
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (size - position < 4)
            return false;
        value = uint32_t(bytes[position]) | (uint32_t(bytes[position + 1]) << 8) |
                (uint32_t(bytes[position + 2]) << 16) | (uint32_t(bytes[position + 3]) << 24);
        position += 4;
        return true;
    }
    bool F32(float& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    bool Text(std::string& text, size_t length)
    {
        if (size - position < length)
            return false;
        text.assign(reinterpret_cast<const char*>(bytes + position), length);
        position += length;
        return true;
    }
    size_t Remaining() const { return size - position; }

private:
    const uint8_t* bytes;
    size_t size;
    size_t position = 0;
};

class Writer {
public:
    void U8(uint8_t value) { bytes.push_back(value); }
    void U16(uint16_t value)
    {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    }
    void U32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
    }
    void F32(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    std::vector<uint8_t> bytes;
};

// The smallest stored input and output: what a count is checked against.
constexpr size_t MinimumInputBytes = 4 + 4 + 16 + 1 + 1 + 1;
constexpr size_t MinimumOutputBytes = 4 + 1 + 1 + 2 + 2 + 2 + 4 + 4;

int32_t ReadInput(Reader& reader, Input& input)
{
    uint8_t nameLength = 0;
    if (!reader.U32(input.id) || !reader.U32(input.valueType))
        return ParseTruncated;
    for (uint32_t& word : input.defaults) {
        if (!reader.U32(word))
            return ParseTruncated;
    }
    if (!reader.U8(input.flags) || !reader.U8(nameLength))
        return ParseTruncated;
    if (input.id == 0)
        return ParseBadId;
    if (!IsKnownType(input.valueType))
        return ParseBadType;
    if (nameLength == 0)
        return ParseBadName;
    return reader.Text(input.name, nameLength) ? ParseOk : ParseTruncated;
}

int32_t ReadOutput(Reader& reader, Output& output)
{
    uint8_t formula = 0;
    if (!reader.U32(output.id) || !reader.U8(output.format) || !reader.U8(formula) || !reader.U16(output.width) ||
        !reader.U16(output.height) || !reader.U16(output.option) || !reader.U32(output.operandA) ||
        !reader.U32(output.operandB))
        return ParseTruncated;
    if (output.id == 0)
        return ParseBadId;
    if (!IsKnownFormat(output.format))
        return ParseBadFormat;
    if (output.width == 0 || output.height == 0 || output.width > MaximumSide || output.height > MaximumSide)
        return ParseBadSize;
    if (formula > uint8_t(Formula::Channels))
        return ParseBadOperand;
    output.formula = Formula(formula);
    if (output.formula != Formula::Channels)
        return ParseOk;
    for (Channel& channel : output.channels) {
        if (!reader.U32(channel.sourceOutput) || !reader.U32(channel.channel) || !reader.F32(channel.from) ||
            !reader.F32(channel.to))
            return ParseTruncated;
        if (channel.channel > 3)
            return ParseBadOperand;
    }
    if (!reader.U32(output.remap))
        return ParseTruncated;
    return output.remap <= 1 ? ParseOk : ParseBadOperand;
}

// Operands name inputs of the formula's kind; channel sources name outputs that are not
// channel outputs themselves, so that computing one output never recurses.
int32_t CheckOperands(const Package& package)
{
    for (const Output& output : package.outputs) {
        const Input* a = package.FindInput(output.operandA);
        const Input* b = package.FindInput(output.operandB);
        switch (output.formula) {
        case Formula::FlatColour:
            if (a == nullptr || !IsFloatType(a->valueType))
                return ParseBadOperand;
            break;
        case Formula::PassThrough:
            if (a == nullptr || a->valueType != ValueImage)
                return ParseBadOperand;
            break;
        case Formula::Checker:
            if (a == nullptr || !IsFloatType(a->valueType) || b == nullptr || !IsIntegerType(b->valueType))
                return ParseBadOperand;
            break;
        case Formula::Channels:
            for (const Channel& channel : output.channels) {
                const Output* source = package.FindOutput(channel.sourceOutput);
                if (source == nullptr || source->formula == Formula::Channels)
                    return ParseBadOperand;
            }
            break;
        }
    }
    return ParseOk;
}

}  // namespace

int32_t Parse(const uint8_t* bytes, size_t size, Package& package)
{
    package = Package();
    if (bytes == nullptr && size != 0)
        return ParseTruncated;
    Reader reader(bytes, size);
    uint32_t magic = 0;
    uint16_t version = 0;
    uint16_t reserved = 0;
    uint32_t inputCount = 0;
    uint32_t outputCount = 0;
    if (!reader.U32(magic))
        return ParseTruncated;
    if (magic != Magic)
        return ParseBadMagic;
    if (!reader.U16(version) || !reader.U16(reserved) || !reader.U32(inputCount) || !reader.U32(outputCount))
        return ParseTruncated;
    if (version != Version)
        return ParseBadVersion;
    if (inputCount > MaximumInputs || outputCount > MaximumOutputs)
        return ParseTooMany;
    if (reader.Remaining() / MinimumInputBytes < inputCount)
        return ParseTruncated;
    package.inputs.resize(inputCount);
    for (Input& input : package.inputs) {
        if (const int32_t result = ReadInput(reader, input); result != ParseOk)
            return result;
        for (const Input& earlier : package.inputs) {
            if (&earlier == &input)
                break;
            if (earlier.id == input.id)
                return ParseDuplicateId;
        }
    }
    if (reader.Remaining() / MinimumOutputBytes < outputCount)
        return ParseTruncated;
    package.outputs.resize(outputCount);
    for (Output& output : package.outputs) {
        if (const int32_t result = ReadOutput(reader, output); result != ParseOk)
            return result;
        for (const Output& earlier : package.outputs) {
            if (&earlier == &output)
                break;
            if (earlier.id == output.id)
                return ParseDuplicateId;
        }
    }
    if (reader.Remaining() != 0)
        return ParseTrailingBytes;
    return CheckOperands(package);
}

std::vector<uint8_t> Write(const Package& package)
{
    Writer writer;
    writer.U32(Magic);
    writer.U16(Version);
    writer.U16(0);
    writer.U32(uint32_t(package.inputs.size()));
    writer.U32(uint32_t(package.outputs.size()));
    for (const Input& input : package.inputs) {
        writer.U32(input.id);
        writer.U32(input.valueType);
        for (const uint32_t word : input.defaults)
            writer.U32(word);
        writer.U8(input.flags);
        const size_t length = input.name.size() < 255 ? input.name.size() : 255;
        writer.U8(uint8_t(length));
        writer.bytes.insert(writer.bytes.end(), input.name.begin(), input.name.begin() + ptrdiff_t(length));
    }
    for (const Output& output : package.outputs) {
        writer.U32(output.id);
        writer.U8(output.format);
        writer.U8(uint8_t(output.formula));
        writer.U16(output.width);
        writer.U16(output.height);
        writer.U16(output.option);
        writer.U32(output.operandA);
        writer.U32(output.operandB);
        if (output.formula != Formula::Channels)
            continue;
        for (const Channel& channel : output.channels) {
            writer.U32(channel.sourceOutput);
            writer.U32(channel.channel);
            writer.F32(channel.from);
            writer.F32(channel.to);
        }
        writer.U32(output.remap);
    }
    return std::move(writer.bytes);
}

}  // namespace GeneratorFormat
