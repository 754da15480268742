// Fuzz target of the text components' readers: MeshText (class 102) and ScreenText (class 132)
// read by the native or the byte-swapped stream read, or by name against the stored tree of
// the current form, then used with the fixture font as a load would: the text mesh's own mesh
// generated from what was read, the screen text's font and material resolved (a read component
// has no entity, so its rectangle stays empty).
//
// Input: one byte of options, then the object's data, read over exactly its range from a buffer
// of exactly its size. Options & 3 picks the context (native, swapped, by name, by name of data
// in the other byte order); bit 0x4 picks the screen text.

#include <cstddef>
#include <cstdint>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/text_fixture_font.h"
#include "graphics/mesh/mesh.h"
#include "modules/text/mesh_text.h"
#include "modules/text/screen_text.h"
#include "modules/text/text_generator.h"
#include "serialize/field_tree.h"
#include "serialize/stored_type_conversion.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;

FieldTree* trees[2] = {};

void StartOnce()
{
    static const bool started = [] {
        TextFixtureFont();
        StoredTypeConversions::RegisterAll();
        const TypeRecord* types[2] = {&MeshText::typeRecord, &ScreenText::typeRecord};
        for (int32_t i = 0; i < 2; ++i) {
            NativeObject* object = ProduceObject(types[i], 0, Label50, CreateMode::Normal);
            trees[i] = new FieldTree(LabelTempThread);
            FieldTree::BuildForObject(*object, *trees[i], 0);
            NativeObject::Destroy(object);
        }
        return true;
    }();
    (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const bool screen = (data[0] & 4u) != 0;
    const TypeRecord* type = screen ? &ScreenText::typeRecord : &MeshText::typeRecord;
    NativeObject* object = ProduceObject(type, 0, Label50, CreateMode::Normal);
    if (object == nullptr)
        __builtin_trap();
    object->Reset();
    const uint32_t context = data[0] & 3u;
    const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    ReadObjectFromFuzzInput(*object, kind, trees[screen ? 1 : 0], context == 3, data + 1, size - 1);
    object->AfterRead();
    const int32_t fontId = TextFixtureFont().GetInstanceId();
    if (screen) {
        auto* text = static_cast<ScreenText*>(object);
        text->SetFont(fontId);
        text->GetScreenRect();
    } else {
        auto* text = static_cast<MeshText*>(object);
        text->SetFont(0);
        text->SetFont(fontId);
        if (Mesh* mesh = text->GetMesh(); mesh != nullptr && mesh->GetVertexCount() > 4u * 65535u)
            __builtin_trap();
    }
    NativeObject::Destroy(object);
    TextGeneratorCache::Clear();
    return 0;
}
