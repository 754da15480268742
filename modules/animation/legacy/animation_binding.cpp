// The legacy component's binding: keys from the clips' curve records, their resolution to
// live targets, the states' curve slots, the check that the targets still live, and the
// writes of sampled floats.

#include "modules/animation/legacy/animation_binding.h"

#include <cmath>
#include <cstring>
#include <map>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/stl_allocator.h"
#include "core/text/format_string.h"
#include "core/text/number_scanning.h"
#include "core/transfer/transfer_names.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_id.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/binding/bound_property.h"
#include "modules/animation/clips/animation_clip.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "render/renderers/renderer.h"
#include "serialize/field_tree.h"

namespace {

// Set in a field's byte offset when the field lives in the script wrapper's memory and not in the
// native object. BindGenericField masks it off before adding the offset to the base.
constexpr uint32_t ScriptDataBit = 0x80000000u;
constexpr uint32_t ByteAsBooleanMetaFlag = 0x100;
constexpr int32_t ScriptClassId = 114;

// The field trees of the generic bindings, one per class (script classes are not kept: their
// fields depend on the script).
using FieldTreeMap = std::map<int32_t, FieldTree*, std::less<int32_t>,
                              StlAllocator<std::pair<const int32_t, FieldTree*>, LabelNewDelete>>;
// The map owns its trees through raw pointers, so clearing it alone would leak them;
// ClearLegacyFieldTreeCache destroys each tree first.
FieldTreeMap& FieldTreeCache()
{
    static FieldTreeMap cache;
    return cache;
}

bool EndsWith(const char* text, const char* suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

// 5 float, 6 boolean; anything else (among it the types no float writer serves) 0.
int32_t ClassifyFieldType(const FieldTreeIterator& node)
{
    const char* type = node.TypeName();
    if (FieldTree::NamesEqual(type, CommonString::Float))
        return BoundPropertyKind::Float;
    if (FieldTree::NamesEqual(type, TransferName::BooleanType))
        return BoundPropertyKind::Boolean;
    if (FieldTree::NamesEqual(type, TransferName::UnsignedByteType) &&
        (node.Node().metaFlags & ByteAsBooleanMetaFlag) != 0)
        return BoundPropertyKind::Boolean;
    return BoundPropertyKind::Unbound;
}

// Binds an attribute straight to the memory of a serialised field: the field tree gives the type
// and byte offset, and the offset is added to the object's address. The binding is therefore valid
// only as long as the target lives, which CheckBindingsAlive watches. On failure property is left
// untouched.
bool BindGenericField(int32_t classId, NativeObject* target, const char* attribute, BoundProperty& property)
{
    FieldTree* tree = nullptr;
    // Holds the tree of a script object for this call only. The kind and offset are copied out of
    // the node before it goes, so nothing in the binding points into it.
    FieldTree scratch(Label75);
    if (classId == ScriptClassId) {
        FieldTree::BuildForObject(*target, scratch, 0);
        tree = &scratch;
    } else {
        // A reference to the map's slot, so the assignment below fills the cache. The first object
        // of a class supplies the tree for later objects of that class.
        FieldTree*& cached = FieldTreeCache()[classId];
        if (cached == nullptr) {
            void* storage = MemAlloc(sizeof(FieldTree), alignof(FieldTree), Label75, 0);
            if (storage == nullptr)
                return false;
            cached = new (storage) FieldTree(Label75);
            FieldTree::BuildForObject(*target, *cached, 0);
        }
        tree = cached;
    }
    const FieldTreeIterator root = tree->Root();
    if (root.IsEnd())
        return false;
    const FieldTreeIterator node = FieldTree::FindByPath(root, attribute);
    if (node.IsEnd())
        return false;
    const int32_t kind = ClassifyFieldType(node);
    const int32_t offset = node.ByteOffset();
    // The test for -1 has to come before the test of ScriptDataBit, because -1 has that bit set
    // too and would pass for a script offset.
    if (kind == BoundPropertyKind::Unbound || offset == -1)
        return false;
    char* base = reinterpret_cast<char*>(target);
    if ((uint32_t(offset) & ScriptDataBit) != 0) {
        base = static_cast<char*>(target->GetScriptWrapper());
        if (base == nullptr)
            return false;
    }
    property.valueAddress = base + (uint32_t(offset) & ~ScriptDataBit);
    property.kind = kind;
    property.binder = nullptr;
    property.target = target;
    return true;
}

bool BindMaterialProperty(Renderer& renderer, const char* attribute, BoundProperty& property)
{
    MaterialAttribute parsed;
    if (!ParseMaterialAttribute(attribute, parsed))
        return false;
    const ShaderPropertyId id = ShaderPropertyNameToID(parsed.propertyName);
    // The id shares the kind word with the component: an id that does not fit in its 24 bits
    // (a built-in's tagged id, the empty id) would overwrite it.
    if (uint32_t(id) >= LegacyBindingKind::PropertyIdLimit) {
        ReportOnce(FormatString("The material attribute '%s' names a property whose id cannot be animated", attribute)
                       .c_str(),
                   ReportMode::Error, 0);
        return false;
    }
    // For material kinds this is the material index stored as a pointer-sized number, not an
    // address. SetBoundFloat converts it back and must never dereference it.
    property.valueAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(parsed.materialIndex));
    // Bits 0 to 3 hold the kind, bits 4 to 27 the property id and the bits from 28 the component.
    // Kind 11 with id 5 and component 2 gives 0x2000005B. Components stop at 3, so the sign bit
    // stays clear and the value compares as at least MaterialFloat.
    property.kind = parsed.kind | int32_t((uint32_t(id) | (uint32_t(parsed.component) << 24)) << 4);
    property.binder = nullptr;
    property.target = &renderer;
    return true;
}

}  // namespace

// ---- Keys ----------------------------------------------------------------------------------------

uint32_t AnimationBindingKey::ElfHash(const char* text)
{
    uint32_t h = 0;
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c != 0; ++c) {
        // The character is widened as signed, so bytes from 0x80 up are added as negative numbers.
        // "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
        h = (h << 4) + uint32_t(int32_t(*c));
        const uint32_t g = h & 0xF0000000u;
        // Clears the top four bits and folds them into bits 4 to 7, so that the next shift by four
        // loses nothing of the early characters.
        h ^= g | (g >> 24);
    }
    return h;
}

uint32_t AnimationBindingKey::ComputeHash(const char* path, const char* attribute)
{
    // Class and script are not part of the hash. Keys that differ only there share a hash and are
    // told apart by Equals.
    const uint32_t hash = ElfHash(path) ^ ElfHash(attribute) ^ 4u;
    return hash <= 1 ? 2 : hash;
}

bool AnimationBindingKey::Equals(const AnimationBindingKey& a, const AnimationBindingKey& b)
{
    // The hash goes first as the cheapest way to tell keys apart. Paths and attributes are
    // compared as text, so equal names in different clips make one key, while scripts are compared
    // by identity.
    return a.hash == b.hash && a.classId == b.classId && std::strcmp(a.path, b.path) == 0 &&
           std::strcmp(a.attribute, b.attribute) == 0 && a.script == b.script;
}

// The map marks its free and erased slots with two reserved keys. They carry the hashes 0 and 1,
// which ComputeHash never returns, so no real key can equal either of them.
AnimationBindingSet::AnimationBindingSet() : keys(1024)
{
    AnimationBindingKey empty;
    empty.hash = 0;
    AnimationBindingKey deleted;
    deleted.hash = 1;
    keys.set_empty_key(empty);
    keys.set_deleted_key(deleted);
}

int32_t AnimationBindingSet::AddKey(const AnimationBindingKey& key)
{
    // The current count is offered as the index and is used only if the key is new. Indices
    // therefore run from 0 to Count() - 1 without gaps, and can address boundProperties and the
    // states' curve slots directly.
    const auto [at, inserted] = keys.insert({key, int32_t(count)});
    if (inserted)
        ++count;
    return at->second;
}

int32_t AnimationBindingSet::Find(const AnimationBindingKey& key) const
{
    const auto at = keys.find(key);
    return at != keys.end() ? at->second : -1;
}

// ---- Material attributes -------------------------------------------------------------------------

bool ParseMaterialAttribute(const char* text, MaterialAttribute& out)
{
    // Cleared first so that a caller reusing the same object doesn't keep an index or component
    // from an earlier text.
    out = MaterialAttribute{};
    const char* rest = text;
    if (*rest == '[') {
        const char* stop = std::strchr(rest, '.');
        if (stop == nullptr)
            return false;
        // For "[2]._Color.g" this reads 2, and parsing goes on after the full stop with
        // "_Color.g", which ends as property _Color, kind MaterialVector and component 1.
        const int32_t index = StringToInt(rest + 1);
        // The index comes from the clip: a negative one would pass the count test.
        if (index < 0)
            return false;
        out.materialIndex = index;
        rest = stop + 1;
    }
    const char* stop = std::strchr(rest, '.');
    // No further full stop means that the rest is a plain float property. An empty name is refused
    // here, as it is at the end of the function.
    if (stop == nullptr) {
        out.propertyName.assign(rest);
        out.kind = LegacyBindingKind::MaterialFloat;
        out.component = 0;
        return !out.propertyName.empty();
    }
    out.propertyName.assign(rest, size_t(stop - rest));
    // If the text ends at the full stop this is the terminating zero, which falls to the default
    // case and is refused.
    const char chosen = stop[1];
    // The whole text's last character. A full stop was found, so the text isn't empty and the
    // subtraction can't wrap. Only the texture cases use it: for "_MainTex.offset.x" the 'o' picks
    // the kind and the final 'x' component 2.
    const char last = text[std::strlen(text) - 1];
    out.kind = LegacyBindingKind::MaterialVector;
    switch (chosen) {
    case 'a':
    case 'w':
        out.component = 3;
        break;
    case 'b':
    case 'z':
        out.component = 2;
        break;
    case 'g':
    case 'y':
        out.component = 1;
        break;
    case 'x':
        out.component = 0;
        break;
    case 'r':
        if (stop[2] != 0)
            return false;
        out.component = 0;
        break;
    case 'o':
        out.kind = LegacyBindingKind::MaterialScaleOffset;
        out.component = last == 'x' ? 2 : 3;
        break;
    case 's':
        // Scale and offset share one kind and one four-part vector: scale takes components 0 and
        // 1, offset 2 and 3.
        out.kind = LegacyBindingKind::MaterialScaleOffset;
        out.component = last == 'x' ? 0 : 1;
        break;
    default:
        return false;
    }
    return !out.propertyName.empty();
}

// ---- Resolution ------------------------------------------------------------------------------------

bool BindBuiltInProperty(int32_t classId, NativeObject* target, const char* attribute, BoundProperty& property)
{
    if (target == nullptr)
        return false;
    // The four transform channels need no address, because their kind alone says what is written
    // on the target. The numbers 1 to 4 must agree with the curve families that AssignStateCurves
    // passes.
    if (classId == BindingCache::TransformClassId) {
        int32_t kind = BoundPropertyKind::Unbound;
        if (std::strcmp(attribute, LegacyAttribute::Position) == 0)
            kind = BoundPropertyKind::Position;
        else if (std::strcmp(attribute, LegacyAttribute::Rotation) == 0)
            kind = 2;
        else if (std::strcmp(attribute, LegacyAttribute::Scale) == 0)
            kind = 3;
        else if (std::strcmp(attribute, LegacyAttribute::EulerRotation) == 0)
            kind = BoundPropertyKind::EulerRotation;
        if (kind != BoundPropertyKind::Unbound) {
            property.valueAddress = nullptr;
            property.kind = kind;
            property.binder = nullptr;
            property.target = target;
            return true;
        }
        return BindGenericField(classId, target, attribute, property);
    }
    // The cast is unchecked, so a caller that passes this class id must pass a Renderer.
    // ResolveKey does so by querying the entity for one.
    if (classId == LegacyBindingKind::RendererClassId)
        return BindMaterialProperty(*static_cast<Renderer*>(target), attribute, property);
    if (classId == BindingCache::EntityClassId) {
        if (std::strcmp(attribute, LegacyAttribute::EntityActive) == 0) {
            property.valueAddress = nullptr;
            property.kind = BoundPropertyKind::EntityActive;
            property.binder = nullptr;
            property.target = target;
            return true;
        }
        return BindGenericField(classId, target, attribute, property);
    }
    // Other classes aren't built in; ResolveKey sends them to the binding cache and doesn't call
    // this function for them.
    return false;
}

namespace {

// The key's target transform below root (null: not found) and its binding.
Transform* ResolveKey(const AnimationBindingKey& key, Transform& root, BoundProperty& property)
{
    Transform* transform = &root;
    // An empty path names the root itself.
    if (key.path[0] != 0)
        transform = Transform::FindByPath(&root, key.path, false);
    if (transform == nullptr)
        return nullptr;
    Entity* entity = transform->GetEntity();
    if (key.classId == BindingCache::EntityClassId || key.classId == BindingCache::TransformClassId ||
        key.classId == LegacyBindingKind::RendererClassId) {
        // Stays null when the entity has no renderer, and BindBuiltInProperty then refuses it, so
        // a missing target and an unknown attribute end in the same way.
        NativeObject* target = nullptr;
        if (key.classId == BindingCache::EntityClassId)
            target = entity;
        else if (key.classId == BindingCache::TransformClassId)
            target = transform;
        else if (entity != nullptr && Renderer::typeRecord.HasClassIndex())
            target = entity->QueryComponentByTypeRange(Renderer::typeRecord);
        if (!BindBuiltInProperty(key.classId, target, key.attribute, property)) {
            property = BoundProperty{};
            return nullptr;
        }
        return transform;
    }
    BindingCache* cache = BindingCache::Get();
    if (cache == nullptr)
        return nullptr;
    CurveBindingRecord binding;
    cache->MakeBinding(key.path, key.classId, key.script != nullptr ? key.script->GetInstanceId() : 0, key.attribute,
                       false, binding);
    // Bound into a local first, so that a refused binding can't leave half its fields in the
    // caller's property.
    BoundProperty bound;
    if (cache->BindFloatCurve(binding, *transform, bound) == BindingValueTypeRefused || bound.kind == 0) {
        property = BoundProperty{};
        return nullptr;
    }
    property = bound;
    return transform;
}

// Gathers the topmost animated transforms. The walk stops at the first marked transform on each
// branch, so with A above B above C and both B and C marked, only B is added. A root that is
// itself marked becomes the sole entry.
void CollectAnimatedRoots(Transform& transform, const DynamicArray<Transform*>& marked, DynamicArray<Transform*>& out)
{
    for (Transform* present : marked) {
        if (present == &transform) {
            out.PushBack(&transform);
            return;
        }
    }
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
        CollectAnimatedRoots(*transform.GetChild(i), marked, out);
}

// Builds the key for a curve record. The key borrows the record's path text, so the clip's records
// must stay in place while a set holds the key. A runtime word of 0 means that the hash isn't
// computed yet, which works because no real hash is 0.
template <class Record>
AnimationBindingKey TransformKey(Record& record, const char* attribute)
{
    AnimationBindingKey key;
    key.path = record.path.c_str();
    key.classId = BindingCache::TransformClassId;
    key.attribute = attribute;
    if (record.runtimeWord == 0)
        record.runtimeWord = AnimationBindingKey::ComputeHash(key.path, key.attribute);
    key.hash = record.runtimeWord;
    return key;
}

AnimationBindingKey FloatKey(FloatCurveRecord& record)
{
    AnimationBindingKey key;
    key.path = record.path.c_str();
    key.classId = record.classId;
    key.attribute = record.attribute.c_str();
    // Resolved each time the key is built, so a script reference that no longer resolves gives a
    // null script and a key of its own.
    key.script = record.script.Dereference();
    if (record.runtimeWord == 0)
        record.runtimeWord = AnimationBindingKey::ComputeHash(key.path, key.attribute);
    key.hash = record.runtimeWord;
    return key;
}

// Only the times of the first and last keys are looked at, together with the empty case. Curves
// that fail get no slot in AssignStateCurves, though their keys still count towards the set.
template <class Curve>
bool HasFiniteKeys(const Curve& curve)
{
    if (curve.keys.Size() == 0)
        return false;
    return std::isfinite(curve.keys[0].time) && std::isfinite(curve.keys[curve.keys.Size() - 1].time);
}

}  // namespace

bool ResolveBindingTarget(const AnimationBindingKey& key, Transform& root, BoundProperty& property)
{
    return ResolveKey(key, root, property) != nullptr;
}

void SetBoundFloat(const AnimationBoundProperty& bound, float value)
{
    const BoundProperty& property = bound.property;
    // Kinds below MaterialFloat, and whatever goes through a binder, are written by the general
    // property code. Only past this test may kind and valueAddress be read as the packed material
    // form.
    if (property.kind < LegacyBindingKind::MaterialFloat || property.binder != nullptr) {
        BoundProperties::SetFloat(property, value);
        return;
    }
    auto* renderer = static_cast<Renderer*>(property.target);
    const uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(property.valueAddress));
    // Checked on each write, because the renderer's number of materials can change after the
    // binding was made.
    if (renderer == nullptr || index >= renderer->GetMaterialCount())
        return;
    Material* material = renderer->GetInstancedMaterial(int32_t(index), true);
    if (material == nullptr)
        return;
    // Undoes the packing of BindMaterialProperty: 0x2000005B shifted right by 4 is 0x2000005,
    // which splits into id 5 and component 2. The kind comes from the low four bits.
    const uint32_t word = uint32_t(property.kind) >> 4;
    const ShaderPropertyId id = ShaderPropertyId(word & (LegacyBindingKind::PropertyIdLimit - 1));
    const int32_t component = int32_t(word >> 24) & 0xF;
    switch (property.kind & LegacyBindingKind::MaterialKindMask) {
    case LegacyBindingKind::MaterialFloat:
        material->SetFloat(id, value);
        break;
    case LegacyBindingKind::MaterialVector:
        material->SetVectorComponent(id, component, value);
        break;
    case LegacyBindingKind::MaterialScaleOffset:
        material->SetTextureScaleOffsetComponent(id, component, value);
        break;
    default:
        break;
    }
}

void NotifyBoundTarget(const AnimationBoundProperty& bound)
{
    // Float and Boolean are the kinds that BindGenericField writes by address, where the target
    // has no part in the write and has to be told afterwards.
    if (bound.property.kind == BoundPropertyKind::Float || bound.property.kind == BoundPropertyKind::Boolean)
        BoundProperties::NotifyAnimatedTarget(bound.property.target);
}

void ClearLegacyFieldTreeCache()
{
    // The trees were built by placement into MemAlloc storage, so they're destroyed by hand and
    // freed under the same label. The map is emptied last, so that a later bind starts with no
    // stale pointers.
    for (auto& [classId, tree] : FieldTreeCache()) {
        tree->~FieldTree();
        MemFree(tree, Label75);
    }
    FieldTreeCache().clear();
}

// ---- The component's rebuild ---------------------------------------------------------------------

void Animation::CollectClipKeys(AnimationBindingSet& set, AnimationClip& clip)
{
    // Adds a key for every curve, whether or not its keys are usable. Clips that animate the same
    // property share one key, and so one bound property and one slot number.
    for (QuaternionCurveRecord& record : clip.rotationCurves)
        set.AddKey(TransformKey(record, LegacyAttribute::Rotation));
    for (Vector3CurveRecord& record : clip.eulerCurves)
        set.AddKey(TransformKey(record, LegacyAttribute::EulerRotation));
    for (Vector3CurveRecord& record : clip.positionCurves)
        set.AddKey(TransformKey(record, LegacyAttribute::Position));
    for (Vector3CurveRecord& record : clip.scaleCurves)
        set.AddKey(TransformKey(record, LegacyAttribute::Scale));
    for (FloatCurveRecord& record : clip.floatCurves)
        set.AddKey(FloatKey(record));
}

void Animation::BindKeys(AnimationBindingSet& set, Transform& root)
{
    // Shrinking to nothing first makes the next call zero every entry, so no binding of the
    // previous rebuild survives. An entry left at zero is unbound and has no target.
    boundProperties.Resize(0);
    boundProperties.ResizeZeroFilled(set.Count(), GetMemoryLabel());
    bindingsAliveAtErasures = BindingsNotChecked;
    animatedRoots.Resize(0);
    transformChangeFlags = 0;
    DynamicArray<Transform*> marked(LabelTempThread);
    // The map's visiting order is not the insertion order, so each result is stored by the key's
    // own index.
    set.ForEach([&](const AnimationBindingKey& key, int32_t index) {
        AnimationBoundProperty& entry = boundProperties[uint32_t(index)];
        Transform* transform = ResolveKey(key, root, entry.property);
        if (transform == nullptr)
            return;
        // The id is kept beside the pointer so that CheckBindingsAlive can tell whether the target
        // is still there without touching its memory.
        entry.targetId = entry.property.target != nullptr ? entry.property.target->GetInstanceId() : 0;
        if (key.classId != BindingCache::TransformClassId)
            return;
        marked.PushBack(transform);
        // Records which transform channels any binding drives. The flag is tested first, which
        // saves the text comparisons once a channel is known.
        if ((transformChangeFlags & TransformChange::Rotation) == 0 &&
            (EndsWith(key.attribute, LegacyAttribute::Rotation) || EndsWith(key.attribute, LegacyAttribute::EulerRotation)))
            transformChangeFlags |= TransformChange::Rotation;
        if ((transformChangeFlags & TransformChange::Position) == 0 && EndsWith(key.attribute, LegacyAttribute::Position))
            transformChangeFlags |= TransformChange::Position;
        if ((transformChangeFlags & TransformChange::Scale) == 0 && EndsWith(key.attribute, LegacyAttribute::Scale))
            transformChangeFlags |= TransformChange::Scale;
    });
    // Has to follow the visit, since it reads the full list of marked transforms.
    CollectAnimatedRoots(root, marked, animatedRoots);
}

void Animation::AssignStateCurves(AnimationBindingSet& set, AnimationClip& clip, AnimationState& state)
{
    AnimationState::CurveSlot* slots = state.GetCurveSlots();
    // A slot takes a curve only of the family its binding writes, so that the sampling never
    // reads one curve type as another.
    const auto assign = [&](const AnimationBindingKey& key, const void* curve, int32_t family) {
        // The same key builders are used here as in CollectClipKeys, so the lookup finds the entry
        // made for this curve.
        const int32_t index = set.Find(key);
        if (index < 0)
            return;
        const AnimationBoundProperty& entry = boundProperties[uint32_t(index)];
        const int32_t kind = entry.property.kind;
        const bool transformKind = kind >= 1 && kind <= 4;
        // A transform family needs exactly its own kind; family 0, the floats, takes anything but
        // kinds 1 to 4. A float curve whose class and attribute name the transform's position
        // shares that key, is bound as kind 1, and is turned away here.
        if (family != 0 ? kind != family : transformKind)
            return;
        // Leaves the slot unassigned for transforms that the state doesn't include, so one state
        // can animate part of the hierarchy while the binding serves the others.
        if (transformKind && !state.IncludesTransform(static_cast<Transform*>(entry.property.target)))
            return;
        // The slot holds the address of the curve inside the clip and owns nothing. It must be
        // replaced when the clip's curves move or the clip goes.
        slots[index] = curve;
    };
    for (QuaternionCurveRecord& record : clip.rotationCurves)
        if (HasFiniteKeys(record.curve))
            assign(TransformKey(record, LegacyAttribute::Rotation), &record.curve, 2);
    for (Vector3CurveRecord& record : clip.eulerCurves)
        if (HasFiniteKeys(record.curve))
            assign(TransformKey(record, LegacyAttribute::EulerRotation), &record.curve, 4);
    for (Vector3CurveRecord& record : clip.positionCurves)
        if (HasFiniteKeys(record.curve))
            assign(TransformKey(record, LegacyAttribute::Position), &record.curve, 1);
    for (Vector3CurveRecord& record : clip.scaleCurves)
        if (HasFiniteKeys(record.curve))
            assign(TransformKey(record, LegacyAttribute::Scale), &record.curve, 3);
    for (FloatCurveRecord& record : clip.floatCurves)
        if (HasFiniteKeys(record.curve))
            assign(FloatKey(record), &record.curve, 0);
}

void Animation::RebuildBindings()
{
    // Keys of all clips are collected before anything is bound, because slot numbers and the slot
    // count hold for every state alike. The set borrows text from the clips and lives only for
    // this call.
    AnimationBindingSet set;
    Entity* entity = GetEntity();
    Transform* root = entity != nullptr ? entity->GetTransform() : nullptr;
    if (root != nullptr) {
        for (AnimationState* state : states)
            if (AnimationClip* clip = state->GetClip())
                CollectClipKeys(set, *clip);
        BindKeys(set, *root);
        for (AnimationState* state : states) {
            // Old slots are numbered by the previous set of keys, so they go before the new ones
            // are allocated.
            state->ReleaseCurveSlots();
            state->AllocateCurveSlots(set.Count());
            if (AnimationClip* clip = state->GetClip())
                AssignStateCurves(set, *clip, *state);
        }
    }
    // Cleared even when there's no root, so that a component without a transform doesn't ask for a
    // rebuild again and again.
    dirtyFlags &= ~AnimationDirty::Bindings;
    trackedCount = 0;
}

void Animation::CheckBindingsAlive()
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    // Taken before the lookups, so that an erasure during them is seen by the next check.
    const uint64_t erasures = map != nullptr ? map->EraseCount() : BindingsNotChecked;
    // A target can only have gone if something was erased from the map since the last full pass,
    // so an unchanged count makes the check a single comparison.
    if (map != nullptr && erasures == bindingsAliveAtErasures)
        return;
    // The lookups miss the cache in a large map: their first probes are fetched together.
    if (map != nullptr)
        for (const AnimationBoundProperty& entry : boundProperties)
            if (entry.targetId != 0)
                __builtin_prefetch(map->FirstProbeOf(entry.targetId));
    // A target usually owns several properties: one already found alive is not looked up again.
    int32_t aliveId = 0;
    const NativeObject* aliveTarget = nullptr;
    for (const AnimationBoundProperty& entry : boundProperties) {
        // A key that never resolved has neither id nor pointer and can't have died.
        if (entry.targetId == 0 && entry.property.target == nullptr)
            continue;
        if (entry.targetId == aliveId && entry.property.target == aliveTarget)
            continue;
        NativeObject* found = map != nullptr ? map->Find(entry.targetId) : nullptr;
        aliveId = entry.targetId;
        aliveTarget = found;
        // Covers an id that is gone and one that now leads to another object. One dead target
        // drops the whole table and marks the bindings dirty, so that they're rebuilt together;
        // without a map, every bound target counts as gone.
        if (found != entry.property.target) {
            FreeBoundProperties();
            return;
        }
    }
    // Stored only after a pass in which every target was found; an early return leaves the mark at
    // not checked.
    bindingsAliveAtErasures = erasures;
}
