// Fuzz target of the reflection probe's readers: the native and the byte-swapped stream reads,
// and the reads by name against the class's own tree and against a version-1 tree (the
// intensity taken to gamma space). After the read the probe is repaired, joins the probe
// manager's snapshot and leaves it; the repairs must hold and the slot must be the probe's.
//
// Input: one byte of options, then the object's data. Options & 0x7F, modulo 4: 0 native
// stream read, 1 byte-swapped stream read, 2 read by name, 3 read by name of the version-1
// tree; with bit 0x80 the reads by name take the data as stored in the other byte order.

#include <cstddef>
#include <cstdint>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "render/probes/reflection_probe.h"
#include "render/probes/reflection_probe_manager.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 12;
constexpr int32_t ContextCount = 4;
constexpr int32_t VersionOneContext = 3;

struct Trees {
    FieldTree current{LabelTempThread};
    FieldTree versionOne{LabelTempThread};
};

Trees& StartOnce()
{
    static Trees* trees = [] {
        RenderClassesStartup::StartOnce();
        static Trees made;
        NativeObject* probe = ProduceResetObject(ReflectionProbe::typeRecord);
        FieldTree::BuildForObject(*probe, made.current, 0);
        NativeObject::Destroy(probe);
        made.versionOne = made.current;
        FieldTreeIterator root = made.versionOne.Root();
        if (!root.IsEnd())
            root.Node().version = uint16_t(ReflectionProbe::LastLinearIntensityVersion);
        return &made;
    }();
    return *trees;
}

// What the repairs promise after every read.
void CheckRepaired(const ReflectionProbe& probe)
{
    if (probe.resolution < ReflectionProbe::MinimumResolution || probe.auxiliaryValue < 0 || probe.importance < 0)
        __builtin_trap();
    if (!(probe.nearClip >= ReflectionProbe::MinimumNearClip) || !(probe.farClip > probe.nearClip))
        __builtin_trap();
    if (!(probe.shadowDistance >= 0.0f) || !(probe.intensity >= 0.0f) || !(probe.blendDistance >= 0.0f))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Trees& trees = StartOnce();
    const uint8_t options = data[0];
    const int32_t context = (options & 0x7F) % ContextCount;
    auto* probe = static_cast<ReflectionProbe*>(ProduceResetObject(ReflectionProbe::typeRecord));
    FieldTree* tree = context == VersionOneContext ? &trees.versionOne : &trees.current;
    const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    ReadObjectFromFuzzInput(*probe, kind, tree, FuzzByNameDataSwapped(options), data + 1, size - 1);
    probe->AfterRead();
    CheckRepaired(*probe);

    ReflectionProbeManager* manager = ReflectionProbeManager::Get();
    if (manager == nullptr)
        __builtin_trap();
    manager->AddProbe(*probe);
    manager->RebuildSnapshot();
    const ReflectionProbeSnapshot& snapshot = manager->GetSnapshot();
    const uint32_t slots = probe->GetKind() == ReflectionProbe::Kind::Planar ? snapshot.planarSlots.Size()
                                                                             : snapshot.boxSlots.Size();
    if (probe->snapshotIndex < 0 || uint32_t(probe->snapshotIndex) >= slots)
        __builtin_trap();
    (void)probe->GetTexture();
    (void)probe->GetTextureDecodeValues();
    manager->RemoveProbe(*probe);
    NativeObject::Destroy(probe);
    return 0;
}
