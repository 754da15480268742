/*
 * Converts terrain records between their native form and the script's. Prototypes are script
 * objects, so they are copied field by field: a table pairs each script field with a native
 * offset, the table is resolved against the script class, and the offsets found then drive both
 * directions. Tree instances are plain values in the array, so once their layout has been checked
 * they are copied as one block. A script class that does not match raises before any record is
 * copied.
 */
#include "modules/terrain/bindings/terrain_script_records.h"

#include <cstddef>
#include <cstring>

#include "modules/terrain/bindings/terrain_bindings.h"
#include "modules/terrain/bindings/terrain_script_classes.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field_run.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace {

// How a script field holds a native field.
enum class FieldKind : uint8_t {
    Bytes,        // the same bytes (floats, ints, vectors, colours, enumerations)
    Reference,    // an engine object's wrapper for an instance id
    BoolAsInt32,  // a one-byte bool for an int32_t switch
};

// One row of a table that serves both directions, so a field added to a table is both read and
// written.
struct RecordField {
    const char* name;
    FieldKind kind;
    uint32_t nativeOffset;
    uint32_t size;  // of the script value, for Bytes and BoolAsInt32
};

// The size is taken from the native member, so Resolve can compare it with the script field's size
// and catch a type that changed on one side only.
#define BYTES(Type, member, name) {name, FieldKind::Bytes, offsetof(Type, member), sizeof(Type::member)}
// The size is 0 because Resolve does not compare it for references: the script holds a pointer to
// a wrapper and the native record an ObjectRef.
#define REFERENCE(Type, member, name) {name, FieldKind::Reference, offsetof(Type, member), 0}

// The names in quotes are the script's and must match its fields exactly; the native member may be
// called something else, as templateObject is for "prefab".
constexpr RecordField TreePrototypeFields[] = {
    REFERENCE(TreeSpecies, templateObject, "prefab"),
    BYTES(TreeSpecies, bendFactor, "bendFactor"),
};

// Several native names differ from the script's here: userFactor is the script's "bendFactor" and
// noiseLowColor its "dryColor". The last row is written out because its script size, 1 byte, is
// not that of the native int32_t.
constexpr RecordField DetailPrototypeFields[] = {
    REFERENCE(DetailPrototype, prototypeObject, "prototype"),
    REFERENCE(DetailPrototype, prototypeTexture, "prototypeTexture"),
    BYTES(DetailPrototype, minWidth, "minWidth"),
    BYTES(DetailPrototype, maxWidth, "maxWidth"),
    BYTES(DetailPrototype, minHeight, "minHeight"),
    BYTES(DetailPrototype, maxHeight, "maxHeight"),
    BYTES(DetailPrototype, noiseSpread, "noiseSpread"),
    BYTES(DetailPrototype, userFactor, "bendFactor"),
    BYTES(DetailPrototype, noiseHighColor, "healthyColor"),
    BYTES(DetailPrototype, noiseLowColor, "dryColor"),
    BYTES(DetailPrototype, storedFactor, "lightmapFactor"),
    BYTES(DetailPrototype, renderMode, "renderMode"),
    {"usePrototypeMesh", FieldKind::BoolAsInt32, offsetof(DetailPrototype, usePrototypeMesh), 1},
};

constexpr RecordField SplatPrototypeFields[] = {
    REFERENCE(SplatPrototype, texture, "texture"),
    REFERENCE(SplatPrototype, normalMap, "normalMap"),
    BYTES(SplatPrototype, tileSize, "tileSize"),
    BYTES(SplatPrototype, tileOffset, "tileOffset"),
    BYTES(SplatPrototype, specularMetallic, "specularMetallic"),
    BYTES(SplatPrototype, smoothness, "smoothness"),
};

#undef BYTES
#undef REFERENCE

// Bounds the offsets array of a resolved record; a table with more rows fails to compile in
// Resolve.
constexpr uint32_t MaxRecordFields = 16;

// The script class of a record and the offset of each of its fields in an object of it.
struct ResolvedRecord {
    ScriptClassPtr klass = nullptr;
    // Parallel to the field table: offsets[i] belongs to fields[i], so a resolved record is only
    // good with the table it was made from.
    uint32_t offsets[MaxRecordFields] = {};
};

// Every field looked up by name and checked against the kind it holds; a missing or different
// field raises the engine exception before any record is read or made.
template <size_t N>
ResolvedRecord Resolve(ScriptClassPtr cached, const char* className, const RecordField (&fields)[N])
{
    static_assert(N <= MaxRecordFields);
    ResolvedRecord record;
    record.klass = TerrainScriptClassCache::ClassOrRaise(cached, className);
    for (size_t i = 0; i < N; ++i) {
        const RecordField& field = fields[i];
        ScriptFieldPtr scriptField = ScriptClass::FieldByName(record.klass, field.name);
        // A missing field leaves the type null, which counts as unsound, so one exception covers
        // both a missing and a mismatched field.
        ScriptClassPtr type = scriptField != nullptr ? ScriptField::TypeClass(scriptField) : nullptr;
        bool sound = type != nullptr;
        // A reference field must be of a class type, since a pointer is stored there. Any other
        // field must be a value type of exactly the expected size: a float field needs 4 bytes,
        // and the bool 1.
        if (sound && field.kind == FieldKind::Reference)
            sound = !ScriptClass::IsValueType(type);
        else if (sound)
            sound = ScriptClass::IsValueType(type) && ScriptClass::ArrayElementSize(type) == int32_t(field.size);
        if (!sound)
            ScriptException::ThrowD("The script class %s.%s has no field %s as the engine reads it",
                                    TerrainBindings::Namespace, className, field.name);
        record.offsets[i] = ScriptField::Offset(scriptField);
    }
    return record;
}

// Writes one native record into a new script object. Resolve has already checked sizes and kinds,
// so the copies here need no checks of their own.
template <class Native, size_t N>
void FillObject(ScriptObjectPtr object, const ResolvedRecord& record, const RecordField (&fields)[N],
                const Native& native)
{
    // The resolved offsets count from the start of the script object, so they are added to its
    // address directly.
    char* base = reinterpret_cast<char*>(object);
    const char* source = reinterpret_cast<const char*>(&native);
    for (size_t i = 0; i < N; ++i) {
        const RecordField& field = fields[i];
        char* target = base + record.offsets[i];
        switch (field.kind) {
        case FieldKind::Bytes:
            std::memcpy(target, source + field.nativeOffset, field.size);
            break;
        case FieldKind::Reference: {
            ObjectRef reference;
            // Native fields are reached by byte offset, so the value is copied out into a typed
            // local before use.
            std::memcpy(&reference, source + field.nativeOffset, sizeof(reference));
            // The native record holds an instance id, so the object is looked up and its wrapper
            // found or made. The pointer is stored through StoreReference with the owning object,
            // not copied as plain bytes like the other kinds.
            ScriptArrayField::StoreReference(object, target, ScriptObject::GetOrCreateWrapper(reference.Dereference()));
            break;
        }
        case FieldKind::BoolAsInt32: {
            int32_t value = 0;
            // Any nonzero switch becomes exactly 1, and a single byte is written, so the script
            // field after the bool is not touched.
            std::memcpy(&value, source + field.nativeOffset, sizeof(value));
            *target = value != 0 ? 1 : 0;
            break;
        }
        }
    }
}

// The reverse of FillObject. Native members that have no row in the table keep the value they had
// when the record was made.
template <class Native, size_t N>
void ReadObject(ScriptObjectPtr object, const ResolvedRecord& record, const RecordField (&fields)[N], Native& native)
{
    const char* base = reinterpret_cast<const char*>(object);
    char* target = reinterpret_cast<char*>(&native);
    for (size_t i = 0; i < N; ++i) {
        const RecordField& field = fields[i];
        const char* source = base + record.offsets[i];
        switch (field.kind) {
        case FieldKind::Bytes:
            std::memcpy(target + field.nativeOffset, source, field.size);
            break;
        case FieldKind::Reference: {
            ScriptObjectPtr wrapper = nullptr;
            std::memcpy(&wrapper, source, sizeof(wrapper));
            // Only the instance id is kept, so the record does not hold on to the script's
            // wrapper. A field with no native object behind it is stored as id 0.
            const ObjectRef reference{NativeObject::InstanceIdOrZero(ScriptWrapper::NativeObjectOf(wrapper))};
            std::memcpy(target + field.nativeOffset, &reference, sizeof(reference));
            break;
        }
        case FieldKind::BoolAsInt32: {
            // One script byte widens to a whole int32_t; copying only that byte would leave the
            // other three bytes of the switch unset.
            const int32_t value = *source != 0 ? 1 : 0;
            std::memcpy(target + field.nativeOffset, &value, sizeof(value));
            break;
        }
        }
    }
}

// Makes one script object per native record. The field lookups are done once for the whole array
// and reused for each element.
template <class Native, size_t N>
ScriptArrayPtr MakeArray(ScriptClassPtr cached, const char* className, const RecordField (&fields)[N],
                         const Native* records, uint32_t count)
{
    // Runs even when count is 0, so a mismatched script class raises for an empty list as well.
    const ResolvedRecord record = Resolve(cached, className, fields);
    // The elements are references, hence the pointer size; the array starts out with null elements
    // that the loop replaces one by one.
    ScriptArrayPtr array = ScriptArray::New(record.klass, sizeof(void*), count);
    if (array == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        ScriptObjectPtr object = ScriptObject::New(record.klass);
        // A failed allocation gives up the whole array, so the caller gets either every record or
        // null.
        if (object == nullptr)
            return nullptr;
        FillObject(object, record, fields, records[i]);
        ScriptArray::SetRef(array, i, object);
    }
    return array;
}

template <class Native, size_t N>
void ReadArray(ScriptArrayPtr array, ScriptClassPtr cached, const char* className, const RecordField (&fields)[N],
               TerrainScriptRecords::RecordVector<Native>& out)
{
    // Clearing before the resize makes every element new, so nothing from an earlier use of the
    // vector shows through in members the table does not cover.
    out.clear();
    if (array == nullptr)
        return;
    // Comes after the null test, so a null array gives an empty result without looking at the
    // script class.
    const ResolvedRecord record = Resolve(cached, className, fields);
    const uint32_t count = ScriptArray::Length(array);
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        ScriptObjectPtr object = ScriptArray::GetRef(array, i);
        // A null element raises partway through, when the records before it are already filled.
        // The setters read into a local vector, so their terrain data is not affected.
        if (object == nullptr)
            ScriptException::ThrowC("The %s at index %u is null", className, unsigned(i));
        ReadObject(object, record, fields, out[i]);
    }
}

}  // namespace

namespace TerrainScriptRecords {

// Describes the tree instance for the block copies below. Unlike the prototype tables it is
// checked as a whole, because the bytes are copied without going through single fields.
ScriptRecordLayout& TreeInstanceLayout()
{
    static constexpr ScriptRecordField Fields[] = {
        {"position", offsetof(TreePlacement, position)},
        {"widthScale", offsetof(TreePlacement, widthScale)},
        {"heightScale", offsetof(TreePlacement, heightScale)},
        {"rotation", offsetof(TreePlacement, rotation)},
        {"color", offsetof(TreePlacement, color)},
        {"lightmapColor", offsetof(TreePlacement, lightmapColor)},
        {"prototypeIndex", offsetof(TreePlacement, prototypeIndex)},
        {"temporaryDistance", offsetof(TreePlacement, scratchDistance)},
    };
    // Built on the first call and shared by reading and writing afterwards.
    static ScriptRecordLayout layout{TerrainBindings::Namespace, TerrainScriptClassCache::TreeInstanceClassName,
                                     sizeof(TreePlacement), Fields};
    return layout;
}

ScriptArrayPtr TreeInstanceArray(const DynamicArray<TreePlacement>& instances)
{
    // The copy below is right only while the script's TreeInstance has the same layout as
    // TreePlacement, so this has to come before it.
    TreeInstanceLayout().RaiseUnlessSound();
    const ScriptClassPtr klass = TerrainScriptClassCache::ClassOrRaise(
        TerrainScriptClassCache::Get().treeInstanceClass, TerrainScriptClassCache::TreeInstanceClassName);
    const uint32_t count = instances.Size();
    // The element size is that of the whole record, not of a pointer, as the instances lie in the
    // array by value.
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(TreePlacement), count);
    // With no instances there is no first element to address, and the empty array is returned as
    // it is.
    if (array != nullptr && count != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(TreePlacement)), instances.Data(),
                    size_t(count) * sizeof(TreePlacement));
    return array;
}

// Replaces the contents of out with the array's instances, in the same order and without
// converting single fields.
void ReadTreeInstances(ScriptArrayPtr array, DynamicArray<TreePlacement>& out)
{
    TreeInstanceLayout().RaiseUnlessSound();
    const uint32_t count = ScriptArray::Length(array);
    // The resize can fail, and the copy must not run into a buffer that is too small, so failure
    // raises first.
    if (!out.Resize(count))
        ScriptException::ThrowC("%u tree instances cannot be held", unsigned(count));
    if (count != 0)
        std::memcpy(out.Data(), ScriptArray::ElementAddress(array, 0, sizeof(TreePlacement)),
                    size_t(count) * sizeof(TreePlacement));
}

ScriptArrayPtr TreePrototypeArray(const DynamicArray<TreeSpecies>& prototypes)
{
    return MakeArray(TerrainScriptClassCache::Get().treePrototypeClass, TerrainScriptClassCache::TreePrototypeClassName,
                     TreePrototypeFields, prototypes.Data(), prototypes.Size());
}

// A null array gives an empty list here, as it does for the other prototype readers, since they
// share ReadArray.
void ReadTreePrototypes(ScriptArrayPtr array, RecordVector<TreeSpecies>& out)
{
    ReadArray(array, TerrainScriptClassCache::Get().treePrototypeClass, TerrainScriptClassCache::TreePrototypeClassName,
              TreePrototypeFields, out);
}

ScriptArrayPtr DetailPrototypeArray(const RecordVector<DetailPrototype>& prototypes)
{
    // The class pointer is fetched from the cache at each call and not stored here, so a reload of
    // the script assemblies is followed. If the class is missing, the null pointer raises in
    // Resolve.
    return MakeArray(TerrainScriptClassCache::Get().detailPrototypeClass,
                     TerrainScriptClassCache::DetailPrototypeClassName, DetailPrototypeFields, prototypes.data(),
                     uint32_t(prototypes.size()));
}

void ReadDetailPrototypes(ScriptArrayPtr array, RecordVector<DetailPrototype>& out)
{
    ReadArray(array, TerrainScriptClassCache::Get().detailPrototypeClass,
              TerrainScriptClassCache::DetailPrototypeClassName, DetailPrototypeFields, out);
}

ScriptArrayPtr SplatPrototypeArray(const RecordVector<SplatPrototype>& prototypes)
{
    return MakeArray(TerrainScriptClassCache::Get().splatPrototypeClass, TerrainScriptClassCache::SplatPrototypeClassName,
                     SplatPrototypeFields, prototypes.data(), uint32_t(prototypes.size()));
}

void ReadSplatPrototypes(ScriptArrayPtr array, RecordVector<SplatPrototype>& out)
{
    ReadArray(array, TerrainScriptClassCache::Get().splatPrototypeClass, TerrainScriptClassCache::SplatPrototypeClassName,
              SplatPrototypeFields, out);
}

}  // namespace TerrainScriptRecords
