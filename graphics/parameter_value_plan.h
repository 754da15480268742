#pragma once
// Parameter value plans: the value buffer of one program over sheets of known layouts, kept as
// the bytes that do not depend on the sheets' values (headers, defaults, zeros, end words) and a
// list of copies from the sheets and the device's built-in block. A bind otherwise searches both
// sheets for every parameter; while the sheets' layout hashes stay the same, so do the places of
// their values. A texture's binding depends on the texture held, not only on where it is held:
// the plan keeps the place of the first sheet entry the lookup would read and takes that entry
// when it holds a texture of an accepted dimension; anything else is looked up again.
//
// Each thread keeps its own plans (WriteParameterValuesPlanned), so none is shared or locked. A
// table is known by its layout serial, never by its address, which another table may reuse.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"

struct BuiltinValueBlock;
class PropertySheet;
class ShaderProgramParameters;

class ParameterValuePlan {
public:
    // The plan of the table over the sheets (either may be null) as they are laid out now; false
    // for a table whose layout depends on values (it has buffer parameters) or when the write
    // fails.
    bool Build(const ShaderProgramParameters& parameters, const PropertySheet* material, const PropertySheet* global,
               const BuiltinValueBlock* builtins);
    // Appends the table's values from sheets of the layouts the plan was built for; false, with
    // the buffer as it was, when a sheet no longer holds a planned value.
    bool Write(const ShaderProgramParameters& parameters, const PropertySheet* material, const PropertySheet* global,
               const BuiltinValueBlock* builtins, DynamicArray<uint8_t>& buffer) const;

private:
    // From: the index of the sheet among the given (non-null) ones, or FromBuiltins.
    static constexpr uint8_t FromBuiltins = 2;
    static constexpr uint8_t LookUp = 0xFF;
    struct Copy {
        uint32_t destination;
        uint32_t source;
        uint32_t bytes;
        uint8_t from;
    };
    struct TexturePlace {
        uint32_t destination;
        uint32_t source;  // of the sheet's texture entry
        uint8_t from;     // the sheet, or LookUp
    };
    // A copy of 4, 16 or 64 bytes, kept in groups of one source and size so that each group
    // copies from one base without a branch per copy; it writes the record's header word too.
    struct Move {
        uint32_t destination;
        uint32_t source;
        uint32_t header;
    };
    // Bytes of the image that no move writes.
    struct FixedRun {
        uint32_t start;
        uint32_t bytes;
    };
    static constexpr int32_t MoveSizeCount = 3;
    std::vector<uint8_t> image;
    std::vector<FixedRun> fixedRuns;
    std::vector<Move> moves;
    uint32_t moveEnds[3 * MoveSizeCount] = {};  // the end of group (source x 3 + size)
    std::vector<Copy> otherCopies;              // of other sizes
    // Per source (two sheets, the built-ins): the end of the furthest byte any copy reads, so
    // that one check per source covers every copy.
    uint64_t sourceEnds[3] = {};
    std::vector<TexturePlace> textures;
};

// The bytes WriteParameterValues writes for the table over {material, global} and builtins,
// through the calling thread's plan for the table and the sheets' layouts (made at the first such
// write); tables that cannot be planned are written directly.
bool WriteParameterValuesPlanned(const ShaderProgramParameters& parameters, const PropertySheet* material,
                                 const PropertySheet* global, const BuiltinValueBlock* builtins,
                                 DynamicArray<uint8_t>& buffer);
