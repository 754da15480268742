#pragma once
// ShaderPropertyId: the 32-bit id of a shader property name. Its two top bits are a tag: 0 a
// user property (ids 0, 1, 2, ... in the order names are first converted), 1 a built-in vector,
// 2 a built-in matrix and 3 a built-in texture of the graphics device, whose index is the low 30
// bits; -1 is the empty id. Ids live only in one process: stored data holds names.
//
// The registry of converted names exists from InitShaderPropertyIds to CleanupShaderPropertyIds.
// A conversion into a location made before it exists (a static id, ConvertShaderPropertyIdInto)
// is recorded and completed, in the order recorded, when the registry starts; the list grows
// as needed. ShaderPropertyNameToID answers at once, so it starts the registry when it is
// absent (a local cannot wait for start-up).
//
// Threads: any thread may convert names and ids. Known names take only the registry's read
// lock; a new name takes the write lock once, after its copy is made. Start-up and clean-up
// run on one thread while nobody converts.

#include <cstdint>
#include <string_view>

using ShaderPropertyId = int32_t;

constexpr ShaderPropertyId NoShaderPropertyId = -1;

// The reserved name of the empty id: it converts to -1 and -1 converts back to it.
constexpr const char* NoShaderPropertyName = "<no property>";

namespace ShaderPropertyTag {
constexpr uint32_t Vector = 0x40000000u;
constexpr uint32_t Matrix = 0x80000000u;
constexpr uint32_t Texture = 0xC0000000u;
constexpr uint32_t Mask = 0xC0000000u;
constexpr uint32_t IndexMask = 0x3FFFFFFFu;
}  // namespace ShaderPropertyTag

// True for the tagged ids of the device's built-ins (never for -1).
constexpr bool IsBuiltinShaderPropertyId(ShaderPropertyId id)
{
    return static_cast<uint32_t>(id) > ShaderPropertyTag::IndexMask && id != NoShaderPropertyId;
}
constexpr uint32_t ShaderPropertyIndex(ShaderPropertyId id) { return static_cast<uint32_t>(id) & ShaderPropertyTag::IndexMask; }

// Writes the id of name into *location. Before the registry exists the conversion is
// recorded instead and *location keeps its value (callers set -1 first); name must then stay
// valid until InitShaderPropertyIds.
void ConvertShaderPropertyIdInto(ShaderPropertyId* location, const char* name);

// A property id made from a name once, for ids kept in static storage: made before start-up it
// reads -1 until InitShaderPropertyIds completes it.
class StaticShaderPropertyId {
public:
    explicit StaticShaderPropertyId(const char* name) { ConvertShaderPropertyIdInto(&id, name); }
    StaticShaderPropertyId(const StaticShaderPropertyId&) = delete;
    StaticShaderPropertyId& operator=(const StaticShaderPropertyId&) = delete;
    operator ShaderPropertyId() const { return id; }
    ShaderPropertyId Get() const { return id; }

private:
    ShaderPropertyId id = NoShaderPropertyId;
};

// The reserved name and an empty name give -1; a built-in name (or alias) its tagged id; any
// other name its user id, a new one when the name was never converted.
ShaderPropertyId ShaderPropertyNameToID(std::string_view name);
// The name back: the reserved name for -1 and for a user id never given out; a built-in's
// primary name (the tables' fallback text past the last index). Valid until clean-up.
const char* ShaderPropertyIDToName(ShaderPropertyId id);
// Crc32OfCString of the name, low 28 bits.
uint32_t ShaderPropertyNameHash(const char* name);
// The id of the converted name whose ShaderPropertyNameHash is hash; of several, the last in
// byte order of the names; -1 when none.
ShaderPropertyId FindShaderPropertyIdByNameHash(uint32_t hash);
// Whether the name of a sorts before the name of b in unsigned byte order.
bool ShaderPropertyIdLessByName(ShaderPropertyId a, ShaderPropertyId b);

// Start-up: builds the built-in name tables and the registry, then completes every recorded
// conversion in order. Nothing when the registry exists.
void InitShaderPropertyIds();
// Shut-down: frees the registry (the ids given out are forgotten; later conversions into a
// location are recorded again) and the built-in name tables.
void CleanupShaderPropertyIds();
bool ShaderPropertyIdsStarted();
// The next user id: the number of user names converted so far.
int32_t ShaderPropertyNextUserId();
