#pragma once
// Parameter value buffers: before a draw the values of every parameter a program reads are
// gathered into one byte buffer in the order of its ShaderProgramParameters, and the back end
// reads that buffer to fill its registers and constant buffers. Little-endian 32-bit words, kept
// in-process (nothing stores it):
//   1. the global value list, then each constant buffer's list: per record a header word (bits
//      0-15 its position in the list, bits 16-31 its declared element count, array size 0 read as
//      1), then that many elements of 4, 16 or 64 bytes (by group), the source's first and zeros
//      after; each list ends with 0xFFFF. A constant buffer not to be filled is the one word 0xFFFF.
//   2. the texture section: a count word, then a 12-byte DeviceTextureBinding per texture;
//   3. the buffer section: per buffer found its 32-bit position and its pointer-sized value, then -1.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/shaders/shader_property_id.h"

class GraphicsDevice;
class PropertyLookup;
struct BuiltinValueBlock;
class PropertySheet;
class ShaderProgramParameters;

constexpr uint32_t ValueListEnd = 0xFFFFu;
constexpr int32_t BufferSectionEnd = -1;
// The source index recorded for a value the device's built-ins gave.
constexpr int32_t BuiltinValueSource = 0x7FFF;

// Where one written value came from.
struct ParameterSourceRecord {
    int32_t sourceIndex = -1;  // the sheet's index; BuiltinValueSource; -1 the defaults
    ShaderPropertyId propertyId = NoShaderPropertyId;
    uint32_t byteOffset = 0;   // of the header word, from the base offset
    uint16_t zero = 0;
    uint16_t count = 0;        // elements written from the source
    uint16_t flags = 0;
    uint16_t spare = 0;
};

// The source records per kind (floats, vectors, matrices, textures, buffers) and the running total
// of elements of each.
struct ParameterSourceList {
    DynamicArray<ParameterSourceRecord> kinds[5] = {DynamicArray<ParameterSourceRecord>(Label68),
                                                    DynamicArray<ParameterSourceRecord>(Label68),
                                                    DynamicArray<ParameterSourceRecord>(Label68),
                                                    DynamicArray<ParameterSourceRecord>(Label68),
                                                    DynamicArray<ParameterSourceRecord>(Label68)};
    uint32_t totals[5] = {};
};

// Writes the whole layout from the lookup, appending to buffer (after reserving the table's total
// size). With a source list, statuses 1 and 2 record their source, status 4 records -1. A texture
// the lookup answers by default sets *outMissingTexture. False (reported) when memory runs out or
// the buffer would pass 4 GB; the buffer then keeps what it had.
bool WriteParameterValues(const ShaderProgramParameters& parameters, const PropertyLookup& lookup,
                          DynamicArray<uint8_t>& buffer, uint32_t baseOffset, ParameterSourceList* sources,
                          bool* outMissingTexture);
// The same layout from one sheet: a property the sheet lacks writes nothing (no header), so the
// back end keeps its previous value; textures only when bound and of an accepted dimension.
bool WriteSheetParameterValues(const ShaderProgramParameters& parameters, const PropertySheet& sheet,
                               DynamicArray<uint8_t>& buffer);
// The same layout with only the values of the device's built-ins (tagged ids) from the block:
// every other value writes nothing, no texture and no buffer, so the back end keeps them. A draw
// sends these again when the built-ins changed after its pass was bound (its world matrix).
bool WriteBuiltinParameterValues(const ShaderProgramParameters& parameters, const BuiltinValueBlock& builtins,
                                 DynamicArray<uint8_t>& buffer);
// Binds the texture section at section through the device's BindTextures (stage, twice) and
// answers the position past it; a count of 0 answers the position just past the count word. end
// bounds the read: a section that runs past it binds nothing and answers null.
const uint8_t* ApplyTextureSection(const uint8_t* section, const uint8_t* end, GraphicsDevice& device, int32_t stage);
