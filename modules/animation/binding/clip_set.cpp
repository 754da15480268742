/*
 * Merges the curve bindings of many clips into one set of values and gives each clip maps from the
 * set's slots to its own curves. Collect finds the distinct bindings and whether their values are
 * constant, the sort fixes their order, and AssignKind numbers them within their kind.
 * CreateClipSet then writes the lists, the layout and the maps, all of which rely on that one
 * order. Scratch data lives in temporary containers, while the result comes from the caller's
 * allocator. The controller variant adds a mask for each layer. A refused allocation destroys the
 * partial set and returns null.
 */
#include "modules/animation/binding/clip_set.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/containers/dense_hash_map.h"
#include "core/log/report.h"
#include "core/memory/stl_allocator.h"
#include "core/text/format_string.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/binding/bound_property.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/human_curve_names.h"
#include "modules/animation/runtime/value_set.h"
#include "modules/animation/runtime/value_set_ops.h"

namespace {

using namespace TransformAttribute;

// Built-in name 43: the float whose value index the controller keeps apart.
constexpr int32_t SpecialValueName = 43;
// Marks a slot that the clip has no curve for. Zero cannot serve, since it is the index of a
// clip's first curve value.
constexpr int16_t NoCurve = -1;
static_assert((uint16_t(NoCurve) >> 8) == (uint16_t(NoCurve) & 0xFF), "the maps are filled byte by byte");
constexpr int32_t LargestCurveIndex = std::numeric_limits<int16_t>::max();

enum class EntryKind : int32_t { Float = 1, ObjectRef = 3, Position = 6, Rotation = 7, Scale = 8, None = 10 };
// Collect moves an entry from New to Constant or Varying at its first sighting, so New does not
// reach the sort. The numbers matter: OrderKey subtracts them to rank varying before constant.
enum class Constancy : int32_t { New = 0, Constant = 2, Varying = 3 };

bool IsTransform(const CurveBindingRecord& binding) { return binding.classId == BindingCache::TransformClassId; }

// Gives Euler and quaternion rotations one attribute, so that they share a key and sort together.
uint32_t NormalizedAttribute(uint32_t attribute) { return attribute == EulerRotation ? Rotation : attribute; }

bool IsRotation(uint32_t attribute) { return attribute == Rotation || attribute == EulerRotation; }

// A binding's identity: rotations of one path are one value whatever their kind. Two words
// built in registers and compared whole (a key assembled field by field in memory stalls every
// load that reads it back). The table's empty key is the only key without the present bit.
struct BindingKey {
    uint64_t pathAndAttribute = 0;
    // script, class id, kind, then the object-reference and present bits.
    uint64_t rest = 0;

    static constexpr uint64_t ObjectRefBit = uint64_t(1) << 56;
    static constexpr uint64_t PresentBit = uint64_t(1) << 57;

    static BindingKey Of(const CurveBindingRecord& binding)
    {
        // One clip may hold a path's rotation as a quaternion and another as Euler angles, whose
        // kind also carries the rotation order. Replacing the kind with one marker lets them meet
        // in the same entry.
        constexpr uint64_t AnyRotationKind = 0xFF;
        const uint64_t kind = IsRotation(binding.attributeHash) ? AnyRotationKind : binding.bindingKind;
        BindingKey key;
        key.pathAndAttribute = uint64_t(binding.pathHash) | (uint64_t(NormalizedAttribute(binding.attributeHash)) << 32);
        // The script's id fills bits 0 to 31, the class id starts at bit 32, the kind at bit 48,
        // and the two flags are bits 56 and 57. The id is made unsigned first; a negative one
        // would otherwise spread its sign over the upper fields.
        key.rest = uint64_t(uint32_t(binding.script.instanceId)) | (uint64_t(binding.classId) << 32) | (kind << 48) |
                   (binding.isObjectRefCurve != 0 ? ObjectRefBit : 0) | PresentBit;
        return key;
    }
    bool operator==(const BindingKey& other) const
    {
        return pathAndAttribute == other.pathAndAttribute && rest == other.rest;
    }
};

struct BindingKeyHash {
    size_t operator()(const BindingKey& key) const
    {
        // Multiplying by 65537 copies a small attribute into both 16-bit halves: 2 becomes
        // 0x20002. Script, class and kind are left out of the hash, so keys that differ only there
        // collide and are told apart by the comparison.
        constexpr uint64_t AttributeSpread = 65537;
        const uint64_t path = key.pathAndAttribute & 0xFFFFFFFFu;
        return size_t(path ^ ((key.pathAndAttribute >> 32) * AttributeSpread));
    }
};

// One distinct binding of the set, with the record of the clip that showed it first. slot is its
// index among the entries of its kind and stays -1 for an entry that gets no slot. constantValue
// has room for the largest value, a quaternion.
struct SetEntry {
    CurveBindingRecord binding{};
    EntryKind entryKind = EntryKind::None;
    int32_t slot = -1;
    Constancy constancy = Constancy::New;
    float constantValue[4] = {};
};

// The entries in first-seen order, found by key through the table; and, clip by clip, the
// entry of each of its bindings, so that the clips' maps are filled without a second look-up.
struct EntryTable {
    using Index = DenseHashMap<BindingKey, uint32_t, BindingKeyHash, LabelTempThread>;

    explicit EntryTable(size_t expectedCount) : index(expectedCount) { index.set_empty_key(BindingKey{}); }

    // Maps to positions in entries, not to pointers, so that the vector may grow while bindings
    // are being collected.
    Index index;
    std::vector<SetEntry, StlAllocator<SetEntry, LabelTempThread>> entries;
    std::vector<uint32_t, StlAllocator<uint32_t, LabelTempThread>> bindingEntries;
};

// Every pass over the clips skips those for which this is null. The passes must agree on that,
// because bindingEntries has no gap for a skipped clip.
const ClipRuntimeDefinition* RuntimeOf(const AnimationClip* clip) { return clip != nullptr ? clip->GetRuntime() : nullptr; }

// Curve values are numbered through the streamed part, then the dense part, then the constants.
// With 10 streamed and 5 dense curves the first constant is number 15.
uint32_t FirstConstantCurve(const ClipRuntimeDefinition& runtime)
{
    const ClipData* data = runtime.clipData.Get();
    return data == nullptr ? 0 : data->streamed.curveCount + data->dense.curveCount;
}

// The constant floats of curve value c, or null when the constant part does not hold them.
const float* ConstantsAt(const ClipRuntimeDefinition& runtime, uint32_t cursor, uint32_t count)
{
    const ClipData* data = runtime.clipData.Get();
    const uint32_t first = FirstConstantCurve(runtime);
    if (data == nullptr || cursor < first)
        return nullptr;
    // Widened to 64 bits so that at + count cannot wrap in the test below. With the first constant
    // at 15, a position at cursor 18 starts at 3 and needs at least 6 stored constants.
    const uint64_t at = uint64_t(cursor - first);
    if (at + count > data->constant.data.Size())
        return nullptr;
    return data->constant.data.Data() + at;
}

void Collect(const AnimationClip& clip, const ClipRuntimeDefinition& runtime, EntryTable& table)
{
    // Counts curve values, not bindings: a position followed by a quaternion puts the next binding
    // at 7. FillClipMaps repeats this walk and must arrive at the same numbers.
    uint32_t cursor = 0;
    for (const CurveBindingRecord& binding : clip.bindings.curveBindings) {
        const uint32_t count = ClipSets::ValueCount(binding);
        // The insert does nothing when the key is already there and returns the earlier pair, so
        // the offered index, the next free place in entries, is used only for a new binding.
        const auto inserted = table.index.insert({BindingKey::Of(binding), uint32_t(table.entries.size())});
        if (inserted.second)
            table.entries.push_back(SetEntry{binding});
        const uint32_t at = inserted.first->second;
        table.bindingEntries.push_back(at);
        SetEntry& entry = table.entries[at];
        // Other classes get null here and so count as varying, even when their curve lies in the
        // constant part.
        const float* constants = IsTransform(binding) ? ConstantsAt(runtime, cursor, count) : nullptr;
        if (constants == nullptr) {
            // Varying is final, as neither branch below accepts it. One clip that animates the
            // value outweighs all clips that hold it constant.
            entry.constancy = Constancy::Varying;
        } else if (entry.constancy == Constancy::New) {
            std::memcpy(entry.constantValue, constants, count * sizeof(float));
            entry.constancy = Constancy::Constant;
        } else if (entry.constancy == Constancy::Constant &&
                   std::memcmp(entry.constantValue, constants, count * sizeof(float)) != 0) {
            entry.constancy = Constancy::Varying;
        }
        cursor += count;
    }
}

// The set's order as a key compared word by word: varying before constant; transforms first
// (position, rotation, scale, then by path); other classes by class id, then object-reference
// flag, kind, path, script and attribute. Equal keys keep the order the entries were first
// seen in.
struct OrderKey {
    uint64_t group;
    uint64_t first;
    uint64_t second;
    uint32_t entry;

    static OrderKey Of(const SetEntry& entry, uint32_t index)
    {
        constexpr uint32_t ConstancyRanks = 3;
        const CurveBindingRecord& x = entry.binding;
        OrderKey key{};
        // Varying transforms get group 0, other varying entries 1 and constant transforms 2. Since
        // other classes are never constant, the constant transforms form the tail of the order.
        key.group = (uint64_t(ConstancyRanks - uint32_t(entry.constancy)) << 1) | (IsTransform(x) ? 0u : 1u);
        key.entry = index;
        if (IsTransform(x)) {
            // The attribute takes the high word, so all positions come before all rotations and
            // the path only decides within an attribute.
            key.first = (uint64_t(NormalizedAttribute(x.attributeHash)) << 32) | x.pathHash;
            return key;
        }
        constexpr uint32_t SignFlip = 0x80000000u;
        key.first = (uint64_t(x.classId) << 48) | (uint64_t(x.isObjectRefCurve) << 40) |
                    (uint64_t(x.bindingKind) << 32) | x.pathHash;
        // Flipping the sign bit makes unsigned comparison follow signed order: -1 becomes
        // 0x7FFFFFFF and 0 becomes 0x80000000, so -1 still sorts first.
        key.second = (uint64_t(uint32_t(x.script.instanceId) ^ SignFlip) << 32) | NormalizedAttribute(x.attributeHash);
        return key;
    }
    bool operator<(const OrderKey& other) const
    {
        if (group != other.group)
            return group < other.group;
        if (first != other.first)
            return first < other.first;
        if (second != other.second)
            return second < other.second;
        // std::sort is not stable; this last word is what settles equal keys.
        return entry < other.entry;
    }
};

// Serves as the next free slot of each kind while AssignKind runs, and afterwards as the totals
// that size the lists and every clip's maps.
struct SlotCounts {
    uint32_t floats = 0;
    uint32_t objectRefs = 0;
    uint32_t positions = 0;
    uint32_t rotations = 0;
    uint32_t scales = 0;
};

// Must be called in the sorted order: the slots handed out here have to equal the positions that
// CreateClipSet later gives the same entries in its lists and descriptors.
void AssignKind(SetEntry& entry, SlotCounts& counts)
{
    const CurveBindingRecord& binding = entry.binding;
    auto take = [&entry](EntryKind kind, uint32_t& counter) {
        entry.entryKind = kind;
        entry.slot = int32_t(counter++);
    };
    // The object-reference flag is tested before the class and kind. Humanoid degree-of-freedom
    // values get no slot and appear in no list, but they still take up a curve value in their
    // clip.
    if (!IsTransform(binding)) {
        if (binding.isObjectRefCurve != 0)
            take(EntryKind::ObjectRef, counts.objectRefs);
        else if (BoundProperties::IsHumanoidDofBinding(binding))
            entry.entryKind = EntryKind::None;
        else
            take(EntryKind::Float, counts.floats);
        return;
    }
    switch (binding.attributeHash) {
    case Position: take(EntryKind::Position, counts.positions); break;
    case Rotation:
    case EulerRotation: take(EntryKind::Rotation, counts.rotations); break;
    case Scale: take(EntryKind::Scale, counts.scales); break;
    default: entry.entryKind = EntryKind::None; break;
    }
}

// A count of zero gives null without counting as a refusal. The elements are not initialized.
template <class T>
T* AllocateArray(BlobAllocator& allocator, uint32_t count, bool& refused)
{
    if (count == 0)
        return nullptr;
    auto* array = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 2 ? 2 : alignof(T)));
    // Once set, the flag stays set, so a caller can make several allocations in a row and test it
    // once.
    refused = refused || array == nullptr;
    return array;
}

// fill: a value whose two bytes are equal (NoCurve or 0), so that one byte fill sets it.
int16_t* CurveMap(BlobAllocator& allocator, uint32_t count, int16_t fill, bool& refused)
{
    int16_t* map = AllocateArray<int16_t>(allocator, count, refused);
    // NoCurve gives the byte 0xFF, and two of them read back as -1.
    if (map != nullptr)
        std::memset(map, fill & 0xFF, sizeof(int16_t) * count);
    return map;
}

// False (reported) when a curve index does not fit the 16-bit maps.
// bindingEntries: the entry of each of the clip's bindings, in its order.
bool FillClipMaps(AnimationClip& clip, const ClipRuntimeDefinition& runtime, const EntryTable& table,
                  const uint32_t* bindingEntries, const SlotCounts& counts, ClipBindingEntry& out,
                  BlobAllocator& allocator, bool& refused)
{
    // Sized by the whole set's counts rather than by this clip's bindings, so one slot number is
    // valid in the maps of every clip.
    out.positionCurve = CurveMap(allocator, counts.positions, NoCurve, refused);
    out.rotationCurve = CurveMap(allocator, counts.rotations, NoCurve, refused);
    out.eulerCurve = CurveMap(allocator, counts.rotations, NoCurve, refused);
    out.rotationOrder = CurveMap(allocator, counts.rotations, 0, refused);
    out.scaleCurve = CurveMap(allocator, counts.scales, NoCurve, refused);
    out.floatCurve = CurveMap(allocator, counts.floats, NoCurve, refused);
    out.intCurve = CurveMap(allocator, counts.objectRefs, NoCurve, refused);
    out.intTable = clip.bindings.boundObjects.Data();
    // Some maps may be null now, so nothing may be written. True only means that no index was too
    // large; the caller tests refused as well.
    if (refused)
        return true;
    uint32_t cursor = 0;
    uint32_t limit = 0;
    const uint32_t* entryOf = bindingEntries;
    for (const CurveBindingRecord& binding : clip.bindings.curveBindings) {
        const SetEntry& entry = table.entries[*entryOf++];
        // Index 32767 still fits and 32768 does not. Entries without a slot write no map and may
        // lie beyond the limit.
        if (entry.entryKind != EntryKind::None && cursor > uint32_t(LargestCurveIndex)) {
            ReportAt(FormatString("The animation clip '%s' has more curve values than a controller can address "
                                  "(%d); its controller's clips are not bound",
                                  clip.GetName(), LargestCurveIndex)
                         .c_str(),
                     ReportMode::Error, clip.GetInstanceId());
            return false;
        }
        const int16_t at = int16_t(cursor);
        const uint32_t slot = uint32_t(entry.slot);
        switch (entry.entryKind) {
        case EntryKind::Float: out.floatCurve[slot] = at; break;
        case EntryKind::ObjectRef: out.intCurve[slot] = at; break;
        case EntryKind::Position: out.positionCurve[slot] = at; break;
        case EntryKind::Scale: out.scaleCurve[slot] = at; break;
        case EntryKind::Rotation:
            // Looks at this clip's own binding, since the entry's record may come from a clip with
            // the other form of rotation. Both maps use the same slot, and the one left at NoCurve
            // shows which form the clip lacks.
            if (binding.attributeHash == Rotation) {
                out.rotationCurve[slot] = at;
            } else {
                out.eulerCurve[slot] = at;
                out.rotationOrder[slot] = int16_t(binding.bindingKind - EulerKindBase);
            }
            break;
        case EntryKind::None: break;
        }
        cursor += ClipSets::ValueCount(binding);
        // The limit ends after the last varying value, so constants behind it fall outside. A
        // varying position followed by a constant scale gives 3; a float after them gives 7.
        // Constancy is that of the whole set: a value constant in this clip still counts if
        // another clip varies it.
        if (entry.constancy == Constancy::Varying)
            limit = cursor;
    }
    int32_t largestHuman = -1;
    for (const int32_t index : runtime.humanoidCurveIndex.indices)
        largestHuman = std::max(largestHuman, index);
    // Humanoid curves must lie within the limit too: a largest index of 9 raises it to at least
    // 10. With no index above -1 the term is 0 and changes nothing.
    out.curveLimit = std::max(limit, uint32_t(largestHuman + 1));
    return true;
}

}  // namespace

namespace ClipSets {

// The number of consecutive curve values a binding takes: four for a quaternion, three for Euler
// angles. Cursors and the constants' storage are both built on it, so a change here shifts every
// later curve index of a clip.
uint32_t ValueCount(const CurveBindingRecord& binding)
{
    if (!IsTransform(binding))
        return 1;
    switch (binding.attributeHash) {
    case Position:
    case Scale:
    case EulerRotation: return 3;
    case Rotation: return 4;
    default: return 1;
    }
}

ClipSet* CreateClipSet(AnimationClip* const* clips, uint32_t count, uint32_t layerCount,
                       const ValueSetLayout* controllerLayout, BlobAllocator& allocator)
{
    // Sized for every binding: clearing a table larger than the distinct bindings need costs
    // less than growing it step by step.
    size_t bindingCount = 0;
    for (uint32_t index = 0; index < count; ++index)
        if (RuntimeOf(clips[index]) != nullptr)
            bindingCount += clips[index]->bindings.curveBindings.Size();
    EntryTable table(bindingCount);
    table.entries.reserve(bindingCount);
    table.bindingEntries.reserve(bindingCount);
    for (uint32_t index = 0; index < count; ++index) {
        if (const ClipRuntimeDefinition* runtime = RuntimeOf(clips[index]))
            Collect(*clips[index], *runtime, table);
    }

    // Small keys are sorted instead of the entries, which must stay in place because
    // bindingEntries refers to them by index.
    std::vector<OrderKey, StlAllocator<OrderKey, LabelTempThread>> keys;
    keys.reserve(table.entries.size());
    for (uint32_t index = 0; index < table.entries.size(); ++index)
        keys.push_back(OrderKey::Of(table.entries[index], index));
    std::sort(keys.begin(), keys.end());
    // Pointers into entries are valid from here on, since nothing is added to it after the
    // collecting pass.
    std::vector<SetEntry*, StlAllocator<SetEntry*, LabelTempThread>> order;
    order.reserve(keys.size());
    for (const OrderKey& key : keys)
        order.push_back(&table.entries[key.entry]);

    SlotCounts counts;
    uint32_t constantFloats = 0;
    uint32_t transforms = 0;
    for (SetEntry* entry : order) {
        AssignKind(*entry, counts);
        if (IsTransform(entry->binding)) {
            ++transforms;
            // Reserves exactly what the copying loop below writes; the two conditions must stay
            // alike.
            if (entry->constancy != Constancy::Varying)
                constantFloats += ValueCount(entry->binding);
        }
    }

    bool refused = false;
    auto* set = AllocateArray<ClipSet>(allocator, 1, refused);
    if (set == nullptr)
        return nullptr;
    *set = ClipSet{};
    const uint32_t parameterCount = controllerLayout != nullptr ? controllerLayout->descriptors.Size() : 0;
    set->runtime = ClipSetRuntime::Create(count, layerCount, parameterCount, allocator);
    set->floatBindings = AllocateArray<CurveBindingRecord>(allocator, counts.floats, refused);
    set->objectRefBindings = AllocateArray<CurveBindingRecord>(allocator, counts.objectRefs, refused);
    set->transformBindings = AllocateArray<ClipSetTransformBinding>(allocator, transforms, refused);
    set->constantValues = AllocateArray<float>(allocator, constantFloats, refused);
    // One layout record for each element of the three lists, so entries that are in no list are
    // left out.
    const uint32_t layoutCount = counts.floats + counts.objectRefs + transforms;
    ValueSetLayout* layout =
        set->runtime != nullptr ? ValueSetLayouts::CreateSequential(allocator, ValueType::Float, layoutCount) : nullptr;
    if (set->runtime == nullptr || layout == nullptr || refused) {
        // Attaches the layout even on failure, so that the runtime carries it into the clean-up.
        // Without a runtime no layout was created.
        if (set->runtime != nullptr)
            set->runtime->layout = layout;
        DestroyClipSet(set, allocator);
        return nullptr;
    }
    ClipSetRuntime& runtime = *set->runtime;
    runtime.layout = layout;

    // The lists in set order; the layout's records follow them.
    uint32_t positions = 0, rotations = 0, scales = 0;
    for (const SetEntry* entry : order) {
        const CurveBindingRecord& binding = entry->binding;
        if (!IsTransform(binding)) {
            if (entry->entryKind == EntryKind::ObjectRef)
                set->objectRefBindings[set->objectRefCount++] = binding;
            else if (entry->entryKind == EntryKind::Float)
                set->floatBindings[set->floatCount++] = binding;
            continue;
        }
        set->transformBindings[set->transformCount++] = ClipSetTransformBinding{binding.pathHash, binding.attributeHash};
        if (entry->constancy == Constancy::Varying) {
            // Varying entries come first in the order, so the last assignment leaves the length of
            // the varying run at the front of the transform list.
            set->varyingTransformCount = set->transformCount;
        } else {
            const uint32_t values = ValueCount(binding);
            // Packed without gaps in list order: a constant position followed by a constant scale
            // lies at 0 and 3. The offset of a value therefore depends on the sizes of the
            // constants before it.
            std::memcpy(set->constantValues + set->constantValueCount, entry->constantValue, values * sizeof(float));
            set->constantValueCount += values;
        }
    }
    // Records go in as floats, object references, then transforms. index counts within the value
    // type, not within the whole layout.
    ValueDescriptor* descriptors = layout->descriptors.Data();
    uint32_t record = 0;
    for (uint32_t index = 0; index < set->floatCount; ++index)
        descriptors[record++] = ValueDescriptor{set->floatBindings[index].attributeHash, ValueType::Float, index};
    for (uint32_t index = 0; index < set->objectRefCount; ++index)
        descriptors[record++] = ValueDescriptor{set->objectRefBindings[index].attributeHash, ValueType::Integer, index};
    // Walking the list in set order makes these counters repeat the slots from AssignKind; the
    // clips' maps are indexed with the same numbers.
    for (uint32_t index = 0; index < set->transformCount; ++index) {
        ValueDescriptor& descriptor = descriptors[record++];
        descriptor.id = set->transformBindings[index].pathHash;
        switch (set->transformBindings[index].attribute) {
        case Position: descriptor.valueType = ValueType::Position; descriptor.index = positions++; break;
        case Rotation:
        case EulerRotation: descriptor.valueType = ValueType::Rotation; descriptor.index = rotations++; break;
        case Scale: descriptor.valueType = ValueType::Scale; descriptor.index = scales++; break;
        default: break;
        }
    }

    const uint32_t* bindingEntries = table.bindingEntries.data();
    for (uint32_t index = 0; index < count; ++index) {
        ClipBindingEntry& entry = runtime.clips[index];
        // The clip is recorded before the runtime test, so entries keep the caller's numbering and
        // a clip without runtime data still has its place.
        entry.clip = clips[index];
        const ClipRuntimeDefinition* clipRuntime = RuntimeOf(clips[index]);
        if (clipRuntime == nullptr)
            continue;
        if (ValueSetKernels::HasRootCurves(*clipRuntime))
            runtime.hasRootCurves = 1;
        const uint32_t* clipEntries = bindingEntries;
        // Steps over this clip's share of the shared list, one element for each of its bindings.
        bindingEntries += clips[index]->bindings.curveBindings.Size();
        if (!FillClipMaps(*clips[index], *clipRuntime, table, clipEntries, counts, entry, allocator, refused) ||
            refused) {
            DestroyClipSet(set, allocator);
            return nullptr;
        }
    }

    // Links the controller's parameters with the curves that animate them. Without a controller
    // layout there is nothing to link and the loop ends at once.
    for (uint32_t index = 0; index < set->floatCount && controllerLayout != nullptr; ++index) {
        const CurveBindingRecord& binding = set->floatBindings[index];
        if (binding.classId != BindingCache::ControllerClassId)
            continue;
        const int32_t parameter = FindIdIn12ByteTable(controllerLayout, binding.attributeHash);
        // Stores the float slot, not the curve index, so the entry holds for every clip. If two
        // bindings name the same parameter, the later one in set order stays.
        if (parameter >= 0)
            runtime.parameterMap[parameter] = int32_t(index);
    }
    const int32_t special = FindIdIn12ByteTable(layout, BuiltinNameHashes::HashOf(SpecialValueName));
    // The search returns a record number, from which the index within the value type is taken; -1
    // means that no clip has a binding of that name.
    runtime.specialValueIndex = special >= 0 ? int32_t(descriptors[special].index) : -1;
    return set;
}

ClipSet* CreateClipSetForClips(AnimationClip* const* clips, uint32_t count, BlobAllocator& allocator)
{
    // One layer and no controller layout; layer masks are not created on this path.
    return CreateClipSet(clips, count, 1, nullptr, allocator);
}

ClipSet* CreateClipSetForController(const ControllerDefinition* definition, AnimationClip* const* clips,
                                    uint32_t count, BlobAllocator& allocator)
{
    if (definition == nullptr)
        return nullptr;
    const uint32_t layerCount = definition->layers.Size();
    ClipSet* set = CreateClipSet(clips, count, layerCount, definition->valueLayout.Get(), allocator);
    if (set == nullptr)
        return nullptr;
    ClipSetRuntime& runtime = *set->runtime;
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        // Each mask is sized from the finished layout, so this has to follow CreateClipSet.
        ValueSetMask* mask = ValueSets::CreateMask(*runtime.layout, allocator);
        if (mask == nullptr) {
            DestroyClipSet(set, allocator);
            return nullptr;
        }
        // Stored before it is filled, so the set already holds it if a later layer's mask is
        // refused.
        runtime.layerMasks[layer] = mask;
        const LayerDefinition* definitionLayer = definition->layers[layer].Get();
        FillLayerMask(*runtime.layout, definitionLayer != nullptr ? definitionLayer->mask.Get() : nullptr, *mask);
    }
    return set;
}

ClipSet* ResolveClipsAndCreateClipSet(const ControllerDefinition* definition, const DynamicArray<ObjectRef>& clips,
                                      BlobAllocator& allocator)
{
    DynamicArray<AnimationClip*> resolved(Label68);
    resolved.Reserve(clips.Size());
    for (const ObjectRef& reference : clips) {
        NativeObject* object = reference.Dereference();
        const bool isClip = object != nullptr && AnimationClip::typeRecord.HasClassIndex() &&
                            object->IsDerivedFrom(AnimationClip::typeRecord);
        // An unresolved reference or an object of another type keeps its place as null, because
        // clips are addressed by their position in this list.
        resolved.PushBack(isClip ? static_cast<AnimationClip*>(object) : nullptr);
    }
    return CreateClipSetForController(definition, resolved.Data(), resolved.Size(), allocator);
}

// Takes a partly built set as well, and needs the allocator that created it. The set goes last,
// since the other pointers are read from it. With a BlobArena the memory stays in use until the
// arena is released.
void DestroyClipSet(ClipSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    allocator.Deallocate(set->floatBindings);
    allocator.Deallocate(set->objectRefBindings);
    allocator.Deallocate(set->transformBindings);
    allocator.Deallocate(set->constantValues);
    ClipSetRuntime::Destroy(set->runtime, allocator);
    allocator.Deallocate(set);
}

void FillLayerMask(const ValueSetLayout& layout, const MaskList* mask, ValueSetMask& out)
{
    // A missing or empty list means no restriction, not that everything is masked out.
    const bool everything = mask == nullptr || mask->entries.Size() == 0;
    for (const ValueDescriptor& descriptor : layout.descriptors) {
        // Floats and records with id 0 are enabled whatever the list says. Object references are
        // not exempt: they are looked up by their attribute hash, transforms by their path hash.
        bool enabled = everything || descriptor.valueType == ValueType::Float || descriptor.id == 0;
        // Testing enabled first also protects a null mask, since everything is true then and the
        // list is not read.
        for (uint32_t index = 0; !enabled && index < mask->entries.Size(); ++index) {
            const MaskEntry& entry = mask->entries[index];
            // An entry of weight 0 does not enable its key, but a later entry with the same key
            // and a positive weight still can.
            enabled = entry.weight > 0.0f && entry.key == descriptor.id;
        }
        BlobArray<uint8_t>* flags = nullptr;
        switch (descriptor.valueType) {
        case ValueType::Float: flags = &out.floats; break;
        case ValueType::Integer: flags = &out.integers; break;
        case ValueType::Position: flags = &out.positions; break;
        case ValueType::Rotation: flags = &out.rotations; break;
        case ValueType::Scale: flags = &out.scales; break;
        default: break;
        }
        // Records of another value type, or with an index beyond the mask's array, are passed
        // over.
        if (flags != nullptr && descriptor.index < flags->Size())
            (*flags)[descriptor.index] = enabled ? 1 : 0;
    }
}

}  // namespace ClipSets
