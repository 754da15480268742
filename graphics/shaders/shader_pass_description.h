#pragma once
// ShaderPassDescription: one pass of a stored sub-shader: a normal pass (its render state and
// one program per programmable stage it uses), a use-pass reference to passes of another shader
// (useName: shader name, slash, pass name) or a grab pass (name, and the texture property it
// fills). The pass owns the table through which every parameter and keyword name of its
// sub-programs is stored as a small index: AssignNameIndices numbers the texts by first use
// before every write, ResolveNames turns the indices back into names after every read. Between
// the two the names are what counts; the indices are recomputed.
//
// In memory the pass has six stage slots, 0 to 5; slot 0 is never stored. programMask bit k
// says slot k has a program; only those slots' names are converted, but all five stored slots
// are transferred. An index the stored table lacks leaves the name as it was and sets no
// keyword bit.

#include <cstdint>
#include <map>
#include <vector>

#include "core/containers/core_string.h"
#include "graphics/shaders/shader_state_description.h"
#include "graphics/shaders/sub_program_description.h"

// One stored entry of a pass's name table.
struct NameIndexPair {
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 8;
    CoreString first;
    int32_t second = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("first", first);
        visitor.Int32("second", second, 4);
    }
};

namespace ShaderPassKind {
constexpr int32_t Normal = 0;
constexpr int32_t UsePass = 1;
constexpr int32_t GrabPass = 2;
}  // namespace ShaderPassKind

struct ShaderPassDescription {
    static constexpr const char* TypeName = "ShaderPassDescription";
    static constexpr int32_t StageSlotCount = 6;
    static constexpr const char* ProgramNames[StageSlotCount - 1] = {"vertexProgram", "fragmentProgram",
                                                                     "geometryProgram", "hullProgram",
                                                                     "domainProgram"};
    // The name table count, the kind, the state, the mask, five program counts, the flag byte
    // aligned, three strings and the tag count.
    static constexpr uint32_t MinimumStreamSize =
        4 + 4 + ShaderStateDescription::MinimumStreamSize + 4 + 5 * 4 + 4 + 3 * 4 + 4;

    std::map<CoreString, int32_t> nameIndices;
    int32_t kind = ShaderPassKind::Normal;
    ShaderStateDescription state;
    uint32_t programMask = 0;
    ProgramDescription programs[StageSlotCount];
    uint8_t extraFlag = 0;
    CoreString useName;
    CoreString name;
    CoreString textureName;
    ShaderTagMap tags;

    bool operator==(const ShaderPassDescription& other) const
    {
        return nameIndices == other.nameIndices && kind == other.kind && state == other.state &&
               programMask == other.programMask && std::equal(programs, programs + StageSlotCount, other.programs) &&
               extraFlag == other.extraFlag && useName == other.useName && name == other.name &&
               textureName == other.textureName && tags == other.tags;
    }

    // The stored form of nameIndices, in stream order; empty outside a read or a write.
    std::vector<NameIndexPair> storedNameIndices;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("nameIndices", storedNameIndices, 0, "a pass's name table");
        visitor.Int32("kind", kind, 4);
        visitor.Record("state", state);
        visitor.UInt32("programMask", programMask, 4);
        for (int32_t slot = 1; slot < StageSlotCount; ++slot)
            visitor.Record(ProgramNames[slot - 1], programs[slot]);
        visitor.Bool("extraFlag", extraFlag, 1);
        visitor.Align();
        visitor.String("useName", useName);
        visitor.String("name", name);
        visitor.String("textureName", textureName);
        visitor.Record("tags", tags);
    }
    void BeforeRead() { storedNameIndices.clear(); }
    void AfterRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        AssignNameIndices();
        FillStoredNameIndices();
    }

    // Numbers every parameter and keyword name of the used slots' sub-programs by first use.
    void AssignNameIndices();
    // Gives every parameter and keyword the name its index stands for in nameIndices.
    void ResolveNames();

private:
    void FillStoredNameIndices();
};
