// Fuzz target of the stored renderer kinds: LOD groups (205), billboard assets (226),
// billboard renderers (227), projectors (119) and trail renderers (96). Input: one byte of
// options, then the object's data. (options & 0x7F) modulo 4 picks the read: 0 native stream,
// 1 byte-swapped stream, 2 by name against the class's own field tree, 3 by name against the
// class's version-1 tree (the class's own tree where it has no older form); bit 0x80 takes
// by-name data as stored in the other byte order; (options & 0x7F) / 4 modulo the class count
// picks the class, in the order above.
//
// After the read the consistency check runs, then what the engine does with the object: a LOD
// group registers with the LOD manager, claims what it lists and leaves again; a projector
// computes its matrices. None of it may read or write outside the arrays.

#include <cstddef>
#include <cstdint>

#include "fuzz/lod_group_version1_tree.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "render/pipeline/projector.h"
#include "render/renderers/lod_group.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 17;
constexpr uint8_t ReadCount = 4;
constexpr uint8_t Version1Read = 3;

struct KindEntry {
    const TypeRecord* type;
    // The version-1 tree from the class's own; null: the class has no older form.
    void (*buildVersion1)(FieldTree& current, FieldTree& tree);
    void (*use)(NativeObject& object);
};

void UseLodGroup(NativeObject& object)
{
    auto& group = static_cast<LodGroup&>(object);
    group.CheckConsistency();
    group.Register();
    group.ForceLod(0);
    volatile uint32_t sink = group.GetClaimedRendererCount();
    (void)sink;
    group.Unregister();
}

void UseProjector(NativeObject& object)
{
    auto& projector = static_cast<Projector&>(object);
    projector.CheckConsistency();
    ProjectorDrawData data;
    projector.ComputeMatrices(projector.GetMaterial(), data);
    volatile float sink = data.projectionMatrix.Get(0, 0) + data.clipMatrix.Get(0, 3);
    (void)sink;
}

// Billboard assets, billboard renderers and trail renderers join the table when their classes
// are built; their slots read nothing until then.
const KindEntry Kinds[] = {
    {&LodGroup::typeRecord, &LodGroupVersion1Tree::Build, &UseLodGroup},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    {&Projector::typeRecord, nullptr, &UseProjector},
    {nullptr, nullptr, nullptr},
};
constexpr uint8_t KindCount = sizeof(Kinds) / sizeof(Kinds[0]);

struct Started {
    FieldTree* trees[KindCount] = {};
    FieldTree* version1Trees[KindCount] = {};
};

Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartRendering(nullptr, nullptr);
        static Started made;
        for (uint8_t i = 0; i < KindCount; ++i) {
            if (Kinds[i].type == nullptr)
                continue;
            made.trees[i] = new FieldTree(LabelTempThread);
            NativeObject* object = ProduceResetObject(*Kinds[i].type);
            FieldTree::BuildForObject(*object, *made.trees[i], 0);
            NativeObject::Destroy(object);
            made.version1Trees[i] = made.trees[i];
            if (Kinds[i].buildVersion1 != nullptr) {
                made.version1Trees[i] = new FieldTree(LabelTempThread);
                Kinds[i].buildVersion1(*made.trees[i], *made.version1Trees[i]);
            }
        }
        return &made;
    }();
    return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    const uint8_t options = data[0];
    const uint8_t read = uint8_t((options & 0x7F) % ReadCount);
    const uint8_t chosen = uint8_t(((options & 0x7F) / ReadCount) % KindCount);
    const KindEntry& kind = Kinds[chosen];
    if (kind.type == nullptr)
        return 0;
    NativeObject* object = ProduceResetObject(*kind.type);
    const FuzzReadContext context = read == 0   ? FuzzReadContext::Native
                                    : read == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::ByName;
    FieldTree* tree = read == Version1Read ? started.version1Trees[chosen] : started.trees[chosen];
    ReadObjectFromFuzzInput(*object, context, tree, FuzzByNameDataSwapped(options), data + 1, size - 1);
    kind.use(*object);
    NativeObject::Destroy(object);
    return 0;
}
