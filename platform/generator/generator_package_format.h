#pragma once
// The generator library's package format: what a generator archive stores and what the linker
// writes. A package lists inputs {id, value type, name, default value} and outputs {id,
// format, formula, size, operands}; an output's formula is a flat colour of a vector input, a
// pass-through of an image input, a checker pattern of a colour input whose cell size is an
// integer input, or (written by the linker only) channels taken from other outputs.
//
// Stored form, little-endian, field by field:
//   0  u32 magic 0x4B504E47 ("GNPK")      4  u16 version 1        6  u16 reserved 0
//   8  u32 input count (<= MaximumInputs)  12 u32 output count (<= MaximumOutputs)
//   per input:  u32 id (not 0), u32 value type, 4 x u32 default (raw float or i32 bits),
//               u8 flags (InputFlagFixed), u8 name length (1..255), the name bytes
//   per output: u32 id (not 0), u8 format, u8 formula, u16 width, u16 height (1..4096),
//               u16 option, u32 operand A, u32 operand B; formula Channels adds four channel
//               records {u32 source output id, u32 channel 0..3, f32 from, f32 to} and a u32
//               remap word (0 or 1)
// Nothing may follow the last output. Ids are unique among the inputs and among the outputs.
// The parser checks every count, id, size and operand against the bytes and answers a code;
// it never reads outside them.
//
// Threads: stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace GeneratorFormat {

constexpr uint32_t Magic = 0x4B504E47u;
constexpr uint16_t Version = 1;
constexpr uint32_t HeaderBytes = 16;
constexpr uint32_t MaximumInputs = 1024;
constexpr uint32_t MaximumOutputs = 1024;
constexpr uint32_t MaximumSide = 4096;

// Value types, as the engine numbers them: 0-3 one to four floats, 4 one integer, 5 image,
// 8-10 two to four integers.
constexpr uint32_t ValueImage = 5;
bool IsFloatType(uint32_t valueType);
bool IsIntegerType(uint32_t valueType);
bool IsKnownType(uint32_t valueType);

// A fixed input keeps its default as a constant: the linker fixes it, and a package instance
// does not list it.
constexpr uint8_t InputFlagFixed = 0x1;

enum class Formula : uint8_t {
    FlatColour = 0,   // operand A: a float input; missing components are 0, alpha 1
    PassThrough = 1,  // operand A: an image input
    Checker = 2,      // operand A: a float input (the light cells), operand B: an integer input
    Channels = 3,     // four channel records
};

// Pixel formats of generated images. Only RGBA8 is computed; the others are accepted in
// archives and refused when an output of them is declared or computed.
constexpr uint8_t FormatRGBA8 = 0;
bool IsKnownFormat(uint8_t format);

struct Channel {
    uint32_t sourceOutput = 0;
    uint32_t channel = 0;
    float from = 0.0f;
    float to = 1.0f;
};

struct Input {
    uint32_t id = 0;
    uint32_t valueType = 0;
    uint32_t defaults[4] = {0, 0, 0, 0};
    uint8_t flags = 0;
    std::string name;
};

struct Output {
    uint32_t id = 0;
    uint8_t format = FormatRGBA8;
    Formula formula = Formula::FlatColour;
    uint16_t width = 1;
    uint16_t height = 1;
    uint16_t option = 0;
    uint32_t operandA = 0;
    uint32_t operandB = 0;
    Channel channels[4];
    uint32_t remap = 0;
};

struct Package {
    std::vector<Input> inputs;
    std::vector<Output> outputs;

    const Input* FindInput(uint32_t id) const;
    const Output* FindOutput(uint32_t id) const;
};

// Result codes of the parser (0 success).
enum ParseResult : int32_t {
    ParseOk = 0,
    ParseTruncated = 101,
    ParseBadMagic = 102,
    ParseBadVersion = 103,
    ParseTooMany = 104,
    ParseBadId = 105,
    ParseDuplicateId = 106,
    ParseBadType = 107,
    ParseBadName = 108,
    ParseBadFormat = 109,
    ParseBadSize = 110,
    ParseBadOperand = 111,
    ParseTrailingBytes = 112,
};

int32_t Parse(const uint8_t* bytes, size_t size, Package& package);
// The stored form of a package (the writer of tests, seeds and the linker).
std::vector<uint8_t> Write(const Package& package);

}  // namespace GeneratorFormat
