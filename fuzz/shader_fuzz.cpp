// Fuzz target of the stored shader's readers: the native and the byte-swapped stream reads and
// the read by name against the class's own field tree, each with its program archive, followed
// by what the engine does with a loaded shader: its read's after-read step, its preparation on
// the null device (the runtime, its passes and their programs from the decoded program data), and
// a write that is read back, so that anything a read left inconsistent shows as a finding.
//
// Input: one byte of options, then the object's data cut to whole 4-byte units. Options & 0x7F,
// modulo 3: 0 native stream read, 1 byte-swapped stream read, 2 read by name; with bit 0x80 the
// read by name takes the data as stored in the other byte order.

#include <cstddef>
#include <cstdint>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_system.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

FieldTree& StartOnce()
{
    static FieldTree* tree = [] {
        GraphicsClassesStartup::StartOnce();
        InitShaderSystem();
        static FieldTree current{LabelTempThread};
        NativeObject* shader = ProduceObject(&Shader::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*shader, current, 0);
        NativeObject::Destroy(shader);
        return &current;
    }();
    return *tree;
}

Shader* NewShader()
{
    auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (shader == nullptr)
        __builtin_trap();
    return shader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    FieldTree& tree = StartOnce();
    Shader* shader = NewShader();
    const uint8_t options = data[0];
    const FuzzReadContext kind = FuzzReadContextOf(options);
    const size_t dataSize = (size - 1) & ~size_t(3);
    ReadObjectFromFuzzInput(*shader, kind, &tree, FuzzByNameDataSwapped(options), data + 1, dataSize);
    shader->AfterRead();
    shader->EnsurePrepared();

    DynamicArray<uint8_t> written(LabelTempThread);
    if (WriteObjectToBuffer(written, *shader, 0)) {
        Shader* again = NewShader();
        ReadObjectFromBuffer(*again, written, 0);
        again->AfterRead();
        again->EnsurePrepared();
        NativeObject::Destroy(again);
    }
    NativeObject::Destroy(shader);
    return 0;
}
