#pragma once
// The engine-side operations over the script runtime table (ScriptRuntimeApi): strings,
// arrays, objects and construction, GC handles, classes, types, fields, methods, threads and
// the registration of native calls. None keeps state; each is a direct call through the
// installed table, and the words of strings and arrays are read in place through the layout
// record, never through constants.
//
// Threads: every operation needs a thread attached to the runtime, except where a comment says
// otherwise (InvokeDefaultConstructor checks attachment itself).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/script_runtime/script_runtime_api.h"

class NativeObject;

// ---- strings ----

namespace ScriptString {
// Short ASCII strings convert in place, without a runtime call, up to this many units.
constexpr int32_t DirectConversionLimit = 256;

// Never null: a text the runtime refuses gives the empty string.
ScriptStringPtr NewFromUtf8(const char* text);
ScriptStringPtr NewFromUtf8Len(const char* bytes, int32_t byteCount);
ScriptStringPtr NewFromUtf16(const char16_t* text);
// The UTF-8 text; a null string gives "".
std::string ToStdString(ScriptStringPtr string);
// The same text into out, whose storage a short ASCII text reuses.
void ToStdStringInto(ScriptStringPtr string, std::string& out);
// Length in UTF-16 units and the first unit, read in place; the string must not be null.
int32_t Length(ScriptStringPtr string);
const char16_t* Chars(ScriptStringPtr string);
}  // namespace ScriptString

// The holder in which native calls receive a managed string argument (null allowed). It is one
// managed reference wide, so a native call's parameter list can take it by value.
struct ScriptStringArg {
    ScriptStringPtr string = nullptr;

    void Set(ScriptStringPtr value) { string = value; }
    bool IsNull() const { return string == nullptr; }
    // Only for a non-null string.
    int32_t Length() const { return ScriptString::Length(string); }
    const char16_t* Chars() const { return ScriptString::Chars(string); }
    std::string ToStdString() const { return ScriptString::ToStdString(string); }
    void ToStdStringInto(std::string& out) const { ScriptString::ToStdStringInto(string, out); }
};
static_assert(sizeof(ScriptStringArg) == sizeof(void*));

// ---- arrays ----

namespace ScriptArray {
// The element size is accepted for the callers' symmetry and not used.
ScriptArrayPtr New(ScriptClassPtr elementClass, int32_t elementSize, uintptr_t length);
ScriptArrayPtr New2D(ScriptClassPtr elementClass, int32_t ignored, uintptr_t length0, uintptr_t length1);
ScriptArrayPtr New3D(ScriptClassPtr elementClass, int32_t ignored, uintptr_t length0, uintptr_t length1,
                     uintptr_t length2);
// One-dimensional, of an array class already looked up (ClassOf with rank 1).
ScriptArrayPtr NewOfClass(ScriptClassPtr arrayClass, uintptr_t length);
ScriptClassPtr ClassOf(ScriptClassPtr elementClass, uint32_t rank);
// No bounds check: callers check the index against Length.
char* ElementAddress(ScriptArrayPtr array, uintptr_t index, uint32_t elementSize);
void* ElementRefAddress(ScriptArrayPtr array, uintptr_t index);
ScriptObjectPtr GetRef(ScriptArrayPtr array, uintptr_t index);
// Through the runtime's write barrier.
void SetRef(ScriptArrayPtr array, uintptr_t index, ScriptObjectPtr object);
// count value-type elements from index on, through one write barrier for the range; the
// references among the values must be pinned or on the calling thread's stack.
void CopyValues(ScriptArrayPtr array, uintptr_t index, const void* values, uint32_t count);
// 0 for null, else the length word read in place.
uint32_t Length(ScriptArrayPtr array);
uintptr_t RuntimeLength(ScriptArrayPtr array);
}  // namespace ScriptArray

// ---- GC handles (InvalidScriptGCHandle means none) ----

namespace ScriptGCHandles {
ScriptGCHandle NewPinned(ScriptObjectPtr object);
ScriptObjectPtr Target(ScriptGCHandle handle);
void Free(ScriptGCHandle handle);
}  // namespace ScriptGCHandles

// ---- methods ----

// Filter flags of the method lookup.
namespace ScriptMethodFilter {
constexpr uint32_t Any = 0;
constexpr uint32_t InstanceOnly = 1;
constexpr uint32_t StaticOnly = 2;
constexpr uint32_t ParameterlessOnly = 4;
constexpr uint32_t ThisClassOnly = 8;  // do not search the base classes
bool Accepts(uint32_t flags, bool isInstance, uint32_t parameterCount);
}  // namespace ScriptMethodFilter

namespace ScriptMethodHandles {
// The empty handle for null or for a method whose signature cannot be loaded (the pending
// load error, when there is one, is logged).
ScriptMethodHandle FromMethod(ScriptMethodPtr method);
}  // namespace ScriptMethodHandles

namespace ScriptMethod {
const char* Name(ScriptMethodPtr method);
ScriptClassPtr Class(ScriptMethodPtr method);
// 0 for a method whose signature cannot be loaded; signatureLoaded, when given, says which.
uint32_t ParameterCount(ScriptMethodPtr method, bool* signatureLoaded = nullptr);
ScriptTypePtr ReturnType(ScriptMethodPtr method);
// Null for a negative index or past the last parameter.
ScriptTypePtr ParameterType(ScriptMethodPtr method, int32_t index);
bool HasAttribute(ScriptMethodPtr method, ScriptClassPtr attributeClass);
}  // namespace ScriptMethod

// ---- fields and types ----

namespace ScriptField {
const char* Name(ScriptFieldPtr field);
ScriptTypePtr Type(ScriptFieldPtr field);
uint32_t Flags(ScriptFieldPtr field);
uint32_t Offset(ScriptFieldPtr field);
ScriptClassPtr DeclaringClass(ScriptFieldPtr field);
constexpr bool IsPublic(uint32_t flags) { return (flags & 0x0Fu) == 6u; }
ScriptClassPtr TypeClass(ScriptFieldPtr field);
// "TypeName fieldName in DeclaringClass", for messages about fields.
std::string DescriptionText(ScriptFieldPtr field);
bool HasAttribute(ScriptClassPtr klass, ScriptFieldPtr field, ScriptClassPtr attributeClass);
}  // namespace ScriptField

namespace ScriptType {
int32_t Code(ScriptTypePtr type);
std::string Name(ScriptTypePtr type);
ScriptClassPtr Class(ScriptTypePtr type);
ScriptClassPtr ClassOfKind(ScriptTypePtr type);
}  // namespace ScriptType

// ---- classes ----

namespace ScriptClass {
const char* Name(ScriptClassPtr klass);
const char* Namespace(ScriptClassPtr klass);
ScriptClassPtr Parent(ScriptClassPtr klass);
ScriptImagePtr Image(ScriptClassPtr klass);
uint32_t Flags(ScriptClassPtr klass);
ScriptClassPtr NestingClass(ScriptClassPtr klass);
ScriptTypePtr Type(ScriptClassPtr klass);
bool IsValueType(ScriptClassPtr klass);
bool IsEnum(ScriptClassPtr klass);
ScriptTypePtr EnumBaseType(ScriptClassPtr klass);
bool IsInterface(ScriptClassPtr klass);
bool IsAbstract(ScriptClassPtr klass);
bool IsGeneric(ScriptClassPtr klass);
bool IsDelegate(ScriptClassPtr klass);
// Whether a new object of the class takes a native handle straight into its first instance
// fields: a concrete reference class (neither a value type, an interface nor abstract). The
// caller still checks those fields' layout before it writes.
bool IsValueKind(ScriptClassPtr klass);
int32_t InstanceSize(ScriptClassPtr klass);
int32_t ArrayElementSize(ScriptClassPtr klass);
int32_t ArrayClassElementSize(ScriptClassPtr arrayClass);
ScriptClassPtr ArrayElementClass(ScriptClassPtr arrayClass);
ScriptFieldPtr FieldByName(ScriptClassPtr klass, const char* name);
const char* AssemblyName(ScriptClassPtr klass);
// Interfaces count.
bool IsSubclassOf(ScriptClassPtr klass, ScriptClassPtr base);
// Interfaces do not count.
bool DerivesFrom(ScriptClassPtr klass, ScriptClassPtr base);
ScriptObjectPtr TypeObject(ScriptClassPtr klass);
ScriptClassPtr FromTypeObject(ScriptObjectPtr typeObject);
// The class of a type handle, the runtime's type record that a script passes as its type's
// handle value; null for null. Remembered per thread until the classes are dropped, so a handle
// seen before costs no runtime call (script_type_handle_classes.cpp).
ScriptClassPtr FromTypeHandle(const void* handle);
// The class's own members, appended in the runtime's order.
void Fields(ScriptClassPtr klass, std::vector<ScriptFieldPtr>& out);
void NestedClasses(ScriptClassPtr klass, std::vector<ScriptClassPtr>& out);
// Methods whose signature cannot be loaded are left out.
void Methods(ScriptClassPtr klass, std::vector<ScriptMethodHandle>& out);
// The core library's generic list class, and the field of its element array.
constexpr const char* CoreListClassName = "List`1";
bool IsCoreListClass(ScriptClassPtr klass);
ScriptFieldPtr ListItemsField(ScriptClassPtr klass);
bool HasAttribute(ScriptClassPtr klass, ScriptClassPtr attributeClass);
// parameterCount -1 takes any; the class's own methods in the runtime's order, then each base
// class outward (unless ThisClassOnly); the first match wins.
ScriptMethodHandle FindMethod(ScriptClassPtr klass, const char* name, int32_t parameterCount, uint32_t filterFlags);
inline ScriptMethodHandle FindMethodByName(ScriptClassPtr klass, const char* name, int32_t parameterCount)
{
    return FindMethod(klass, name, parameterCount, ScriptMethodFilter::Any);
}
}  // namespace ScriptClass

namespace ScriptImage {
ScriptClassPtr FindClass(ScriptImagePtr image, const char* nameSpace, const char* name);
}  // namespace ScriptImage

// ---- objects and construction ----

namespace ScriptObject {
// The runtime's name of a constructor.
constexpr const char* ConstructorName = ".ctor";

// No constructor runs.
ScriptObjectPtr New(ScriptClassPtr klass);
ScriptObjectPtr NewConstructed(ScriptClassPtr klass, ScriptObjectPtr* exception);
// A new object bound to the native object (scripting/script_wrapper.h); the wrapper the bind
// gives, which is another thread's when that thread bound the native object first.
ScriptObjectPtr NewBound(ScriptClassPtr klass, NativeObject* native);
// As NewBound, then the parameterless constructor of the new object. When another thread's
// wrapper wins, that wrapper is returned and no constructor runs (it ran for that wrapper);
// *exception is then null.
ScriptObjectPtr NewBoundConstructed(ScriptClassPtr klass, NativeObject* native, ScriptObjectPtr* exception);
ScriptClassPtr Class(ScriptObjectPtr object);
// Runs the class's own parameterless constructor. Without one *exception becomes null. On a
// thread the runtime does not know: one error, nothing runs and *exception is left as it was.
void InvokeDefaultConstructor(ScriptObjectPtr object, ScriptObjectPtr* exception);
// Null does nothing; an exception the constructor raises is logged.
void Construct(ScriptObjectPtr object);
ScriptMethodHandle VirtualMethod(ScriptObjectPtr object, ScriptMethodPtr method);
}  // namespace ScriptObject

// ---- threads, collection and registration ----

namespace ScriptApi {
ScriptDomainPtr GetDomain();
ScriptThreadPtr CurrentThread();
ScriptThreadPtr AttachThread(ScriptDomainPtr domain);
void DetachThread(ScriptThreadPtr thread);
intptr_t OldestGeneration();
void Collect(intptr_t generation);
void RegisterInternalCall(const char* name, const void* function);
void RegisterQuickInternalCall(const char* name, const void* function);
ScriptImagePtr CoreImage();
// The two extra callbacks of the reference walk are accepted and not passed on.
ScriptWalkPtr BeginWalk(ScriptImagePtr image, uint32_t expectedCount, ScriptWalkBatch batch, void* userData,
                        void* unused1 = nullptr, void* unused2 = nullptr);
void WalkAddObject(ScriptObjectPtr object, ScriptWalkPtr walk);
void RunWalk(ScriptWalkPtr walk);
void EndWalk(ScriptWalkPtr walk);
}  // namespace ScriptApi
