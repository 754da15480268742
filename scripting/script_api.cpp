#include "scripting/script_api.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace {

const ScriptRuntimeApi& Api()
{
    return GetScriptRuntimeApi();
}

const ScriptObjectLayout& Layout()
{
    return GetScriptObjectLayout();
}

// Narrows length UTF-16 units to bytes while every unit is ASCII, eight at a time; false at the
// first block or unit that is not (out then holds garbage the caller drops).
bool NarrowAscii(const char16_t* units, int32_t length, char* out)
{
    const __m128i nonAscii = _mm_set1_epi16(static_cast<int16_t>(0xFF80));
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(block, nonAscii), _mm_setzero_si128())) != 0xFFFF)
            return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(block, block));
    }
    for (; i < length; ++i) {
        char16_t unit = 0;
        std::memcpy(&unit, units + i, sizeof(unit));
        if (unit >= 128)
            return false;
        out[i] = static_cast<char>(unit);
    }
    return true;
}

ScriptStringPtr OrEmpty(ScriptStringPtr string)
{
    return string != nullptr ? string : Api().NewString("");
}

// Releases an attribute record on every path.
bool AttributesHold(ScriptAttributesPtr attributes, ScriptClassPtr attributeClass)
{
    if (attributes == nullptr)
        return false;
    const bool present = Api().HasAttribute(attributes, attributeClass) != 0;
    Api().FreeAttributes(attributes);
    return present;
}

}  // namespace

// ---- strings ----

ScriptStringPtr ScriptString::NewFromUtf8(const char* text)
{
    return OrEmpty(Api().NewString(text != nullptr ? text : ""));
}

ScriptStringPtr ScriptString::NewFromUtf8Len(const char* bytes, int32_t byteCount)
{
    if (bytes == nullptr || byteCount < 0)
        return OrEmpty(nullptr);
    return OrEmpty(Api().NewStringLength(Api().CurrentDomain(), bytes, byteCount));
}

ScriptStringPtr ScriptString::NewFromUtf16(const char16_t* text)
{
    static const char16_t empty[1] = {0};
    return OrEmpty(Api().NewStringUtf16(text != nullptr ? text : empty));
}

int32_t ScriptString::Length(ScriptStringPtr string)
{
    return ScriptLayoutStringLength(Layout(), string);
}

const char16_t* ScriptString::Chars(ScriptStringPtr string)
{
    return ScriptLayoutStringChars(Layout(), string);
}

std::string ScriptString::ToStdString(ScriptStringPtr string)
{
    std::string text;
    ToStdStringInto(string, text);
    return text;
}

void ScriptString::ToStdStringInto(ScriptStringPtr string, std::string& out)
{
    if (string == nullptr) {
        out.clear();
        return;
    }
    const ScriptObjectLayout& layout = Layout();
    const int32_t length = ScriptLayoutStringLength(layout, string);
    if (length >= 0 && length <= DirectConversionLimit) {
        out.resize(static_cast<size_t>(length));
        if (NarrowAscii(ScriptLayoutStringChars(layout, string), length, out.data()))
            return;
    }
    char* copy = Api().StringToUtf8(string);
    if (copy != nullptr)
        out.assign(copy);
    else
        out.clear();
    Api().Free(copy);
}

// ---- arrays ----

ScriptArrayPtr ScriptArray::New(ScriptClassPtr elementClass, int32_t, uintptr_t length)
{
    return Api().NewArray(Api().CurrentDomain(), elementClass, length);
}

ScriptArrayPtr ScriptArray::New2D(ScriptClassPtr elementClass, int32_t, uintptr_t length0, uintptr_t length1)
{
    uintptr_t lengths[2] = {length0, length1};
    return Api().NewArrayWithLengths(Api().CurrentDomain(), Api().ArrayClass(elementClass, 2), lengths, nullptr);
}

ScriptArrayPtr ScriptArray::New3D(ScriptClassPtr elementClass, int32_t, uintptr_t length0, uintptr_t length1,
                                  uintptr_t length2)
{
    uintptr_t lengths[3] = {length0, length1, length2};
    return Api().NewArrayWithLengths(Api().CurrentDomain(), Api().ArrayClass(elementClass, 3), lengths, nullptr);
}

ScriptArrayPtr ScriptArray::NewOfClass(ScriptClassPtr arrayClass, uintptr_t length)
{
    return Api().NewArrayOfClass(Api().CurrentDomain(), arrayClass, length);
}

ScriptClassPtr ScriptArray::ClassOf(ScriptClassPtr elementClass, uint32_t rank)
{
    return Api().ArrayClass(elementClass, rank);
}

char* ScriptArray::ElementAddress(ScriptArrayPtr array, uintptr_t index, uint32_t elementSize)
{
    return ScriptLayoutArrayElement(Layout(), array, index, elementSize);
}

void* ScriptArray::ElementRefAddress(ScriptArrayPtr array, uintptr_t index)
{
    return ElementAddress(array, index, Layout().referenceElementSize);
}

ScriptObjectPtr ScriptArray::GetRef(ScriptArrayPtr array, uintptr_t index)
{
    ScriptObjectPtr object = nullptr;
    std::memcpy(&object, ElementRefAddress(array, index), sizeof(object));
    return object;
}

void ScriptArray::SetRef(ScriptArrayPtr array, uintptr_t index, ScriptObjectPtr object)
{
    Api().SetArrayRef(array, ElementRefAddress(array, index), object);
}

void ScriptArray::CopyValues(ScriptArrayPtr array, uintptr_t index, const void* values, uint32_t count)
{
    Api().CopyValuesToArray(array, index, values, count);
}

uint32_t ScriptArray::Length(ScriptArrayPtr array)
{
    return array != nullptr ? ScriptLayoutArrayLength(Layout(), array) : 0;
}

uintptr_t ScriptArray::RuntimeLength(ScriptArrayPtr array)
{
    return Api().ArrayLength(array);
}

// ---- GC handles ----

ScriptGCHandle ScriptGCHandles::NewPinned(ScriptObjectPtr object)
{
    return object != nullptr ? Api().NewHandle(object, 1) : InvalidScriptGCHandle;
}

ScriptObjectPtr ScriptGCHandles::Target(ScriptGCHandle handle)
{
    return handle != InvalidScriptGCHandle ? Api().HandleTarget(handle) : nullptr;
}

void ScriptGCHandles::Free(ScriptGCHandle handle)
{
    if (handle != InvalidScriptGCHandle)
        Api().FreeHandle(handle);
}

// ---- methods ----

bool ScriptMethodFilter::Accepts(uint32_t flags, bool isInstance, uint32_t parameterCount)
{
    if ((flags & InstanceOnly) != 0 && !isInstance)
        return false;
    if ((flags & StaticOnly) != 0 && isInstance)
        return false;
    if ((flags & ParameterlessOnly) != 0 && parameterCount != 0)
        return false;
    return true;
}

ScriptMethodHandle ScriptMethodHandles::FromMethod(ScriptMethodPtr method)
{
    if (method == nullptr)
        return ScriptMethodHandle{};
    ScriptSignaturePtr signature = Api().MethodSignature(method);
    if (signature == nullptr) {
        ScriptLoadErrorPtr error = Api().PendingLoadError();
        ScriptExceptionPtr exception = error != nullptr ? Api().LoadErrorException(error) : nullptr;
        if (exception != nullptr) {
            ScriptException::Log(exception, 0, nullptr);
        } else {
            // Without a load error to log, the class and method are named instead.
            char message[512];
            std::snprintf(message, sizeof(message), "The signature of %.200s.%.200s cannot be loaded",
                          ScriptClass::Name(Api().MethodClass(method)), Api().MethodName(method));
            ReportAt(message, ReportMode::Error);
        }
        return ScriptMethodHandle{};
    }
    return ScriptMethodHandle{method, static_cast<uint8_t>(Api().SignatureHasThis(signature) != 0 ? 1 : 0)};
}

const char* ScriptMethod::Name(ScriptMethodPtr method)
{
    return Api().MethodName(method);
}

ScriptClassPtr ScriptMethod::Class(ScriptMethodPtr method)
{
    return Api().MethodClass(method);
}

uint32_t ScriptMethod::ParameterCount(ScriptMethodPtr method, bool* signatureLoaded)
{
    ScriptSignaturePtr signature = Api().MethodSignature(method);
    if (signatureLoaded != nullptr)
        *signatureLoaded = signature != nullptr;
    return signature != nullptr ? Api().SignatureParameterCount(signature) : 0;
}

ScriptTypePtr ScriptMethod::ReturnType(ScriptMethodPtr method)
{
    ScriptSignaturePtr signature = Api().MethodSignature(method);
    return signature != nullptr ? Api().SignatureReturnType(signature) : nullptr;
}

ScriptTypePtr ScriptMethod::ParameterType(ScriptMethodPtr method, int32_t index)
{
    if (index < 0)
        return nullptr;
    ScriptSignaturePtr signature = Api().MethodSignature(method);
    if (signature == nullptr)
        return nullptr;
    void* iterator = nullptr;
    ScriptTypePtr type = nullptr;
    for (int32_t i = 0; i <= index; ++i) {
        type = Api().IterateParameterTypes(signature, &iterator);
        if (type == nullptr)
            return nullptr;
    }
    return type;
}

bool ScriptMethod::HasAttribute(ScriptMethodPtr method, ScriptClassPtr attributeClass)
{
    return AttributesHold(Api().MethodAttributes(method), attributeClass);
}

// ---- fields and types ----

const char* ScriptField::Name(ScriptFieldPtr field)
{
    return Api().FieldName(field);
}

ScriptTypePtr ScriptField::Type(ScriptFieldPtr field)
{
    return Api().FieldType(field);
}

uint32_t ScriptField::Flags(ScriptFieldPtr field)
{
    return Api().FieldFlags(field);
}

uint32_t ScriptField::Offset(ScriptFieldPtr field)
{
    return Api().FieldOffset(field);
}

ScriptClassPtr ScriptField::DeclaringClass(ScriptFieldPtr field)
{
    return Api().FieldDeclaringClass(field);
}

ScriptClassPtr ScriptField::TypeClass(ScriptFieldPtr field)
{
    return Api().ClassFromType(Api().FieldType(field));
}

std::string ScriptField::DescriptionText(ScriptFieldPtr field)
{
    ScriptClassPtr typeClass = TypeClass(field);
    char* typeName = typeClass != nullptr ? Api().TypeName(Api().ClassType(typeClass)) : nullptr;
    std::string text = typeName != nullptr ? typeName : "?";
    Api().Free(typeName);
    text += ' ';
    text += Name(field);
    text += " in ";
    text += ScriptClass::Name(DeclaringClass(field));
    return text;
}

bool ScriptField::HasAttribute(ScriptClassPtr klass, ScriptFieldPtr field, ScriptClassPtr attributeClass)
{
    return AttributesHold(Api().FieldAttributes(klass, field), attributeClass);
}

int32_t ScriptType::Code(ScriptTypePtr type)
{
    return Api().TypeCode(type);
}

std::string ScriptType::Name(ScriptTypePtr type)
{
    char* name = Api().TypeName(type);
    std::string text = name != nullptr ? name : "";
    Api().Free(name);
    return text;
}

ScriptClassPtr ScriptType::Class(ScriptTypePtr type)
{
    return Api().ClassFromType(type);
}

ScriptClassPtr ScriptType::ClassOfKind(ScriptTypePtr type)
{
    return Api().ClassOfType(type);
}

// ---- classes ----

const char* ScriptClass::Name(ScriptClassPtr klass)
{
    return Api().ClassName(klass);
}
const char* ScriptClass::Namespace(ScriptClassPtr klass)
{
    return Api().ClassNamespace(klass);
}
ScriptClassPtr ScriptClass::Parent(ScriptClassPtr klass)
{
    return Api().ClassParent(klass);
}
ScriptImagePtr ScriptClass::Image(ScriptClassPtr klass)
{
    return Api().ClassImage(klass);
}
uint32_t ScriptClass::Flags(ScriptClassPtr klass)
{
    return Api().ClassFlags(klass);
}
ScriptClassPtr ScriptClass::NestingClass(ScriptClassPtr klass)
{
    return Api().ClassNestingClass(klass);
}
ScriptTypePtr ScriptClass::Type(ScriptClassPtr klass)
{
    return Api().ClassType(klass);
}
bool ScriptClass::IsValueType(ScriptClassPtr klass)
{
    return Api().IsValueType(klass) != 0;
}
bool ScriptClass::IsEnum(ScriptClassPtr klass)
{
    return Api().IsEnum(klass) != 0;
}
ScriptTypePtr ScriptClass::EnumBaseType(ScriptClassPtr klass)
{
    return Api().EnumBaseType(klass);
}
bool ScriptClass::IsInterface(ScriptClassPtr klass)
{
    return Api().IsInterface(klass) != 0;
}
bool ScriptClass::IsAbstract(ScriptClassPtr klass)
{
    return Api().IsAbstract(klass) != 0;
}
bool ScriptClass::IsGeneric(ScriptClassPtr klass)
{
    return Api().IsGeneric(klass) != 0;
}
bool ScriptClass::IsDelegate(ScriptClassPtr klass)
{
    return Api().IsDelegate(klass) != 0;
}
bool ScriptClass::IsValueKind(ScriptClassPtr klass)
{
    return klass != nullptr && !IsValueType(klass) && !IsInterface(klass) && !IsAbstract(klass);
}
int32_t ScriptClass::InstanceSize(ScriptClassPtr klass)
{
    return Api().ClassInstanceSize(klass);
}
int32_t ScriptClass::ArrayElementSize(ScriptClassPtr klass)
{
    return Api().ArrayElementSize(klass);
}
int32_t ScriptClass::ArrayClassElementSize(ScriptClassPtr arrayClass)
{
    return Api().ArrayClassElementSize(arrayClass);
}
ScriptClassPtr ScriptClass::ArrayElementClass(ScriptClassPtr arrayClass)
{
    return Api().ArrayElementClass(arrayClass);
}
ScriptFieldPtr ScriptClass::FieldByName(ScriptClassPtr klass, const char* name)
{
    return Api().FieldByName(klass, name);
}
const char* ScriptClass::AssemblyName(ScriptClassPtr klass)
{
    return Api().ImageName(Api().ClassImage(klass));
}
bool ScriptClass::IsSubclassOf(ScriptClassPtr klass, ScriptClassPtr base)
{
    return Api().IsSubclassOf(klass, base, 1) != 0;
}
bool ScriptClass::DerivesFrom(ScriptClassPtr klass, ScriptClassPtr base)
{
    return Api().IsSubclassOf(klass, base, 0) != 0;
}

ScriptObjectPtr ScriptClass::TypeObject(ScriptClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptTypePtr type = Api().ClassType(klass);
    return type != nullptr ? Api().TypeObject(Api().CurrentDomain(), type) : nullptr;
}

ScriptClassPtr ScriptClass::FromTypeObject(ScriptObjectPtr typeObject)
{
    // The type word's place differs between runtimes, so the runtime reads it.
    return typeObject != nullptr ? Api().ClassFromType(Api().TypeOfTypeObject(typeObject)) : nullptr;
}

void ScriptClass::Fields(ScriptClassPtr klass, std::vector<ScriptFieldPtr>& out)
{
    void* iterator = nullptr;
    while (ScriptFieldPtr field = Api().IterateFields(klass, &iterator))
        out.push_back(field);
}

void ScriptClass::NestedClasses(ScriptClassPtr klass, std::vector<ScriptClassPtr>& out)
{
    void* iterator = nullptr;
    while (ScriptClassPtr nested = Api().IterateNestedClasses(klass, &iterator))
        out.push_back(nested);
}

void ScriptClass::Methods(ScriptClassPtr klass, std::vector<ScriptMethodHandle>& out)
{
    void* iterator = nullptr;
    while (ScriptMethodPtr method = Api().IterateMethods(klass, &iterator)) {
        ScriptMethodHandle handle = ScriptMethodHandles::FromMethod(method);
        if (!handle.IsEmpty())
            out.push_back(handle);
    }
}

bool ScriptClass::IsCoreListClass(ScriptClassPtr klass)
{
    return klass != nullptr && std::strcmp(Name(klass), CoreListClassName) == 0 && Image(klass) == Api().CoreImage();
}

ScriptFieldPtr ScriptClass::ListItemsField(ScriptClassPtr klass)
{
    if (!IsCoreListClass(klass))
        return nullptr;
    void* iterator = nullptr;
    Api().IterateFields(klass, &iterator);
    return Api().IterateFields(klass, &iterator);
}

bool ScriptClass::HasAttribute(ScriptClassPtr klass, ScriptClassPtr attributeClass)
{
    return AttributesHold(Api().ClassAttributes(klass), attributeClass);
}

ScriptMethodHandle ScriptClass::FindMethod(ScriptClassPtr klass, const char* name, int32_t parameterCount,
                                           uint32_t filterFlags)
{
    if (name == nullptr)
        return ScriptMethodHandle{};
    const uint32_t kindFlags =
        filterFlags & (ScriptMethodFilter::InstanceOnly | ScriptMethodFilter::StaticOnly |
                       ScriptMethodFilter::ParameterlessOnly);
    for (ScriptClassPtr current = klass; current != nullptr; current = Api().ClassParent(current)) {
        void* iterator = nullptr;
        while (ScriptMethodPtr method = Api().IterateMethods(current, &iterator)) {
            if (std::strcmp(Api().MethodName(method), name) != 0)
                continue;
            ScriptSignaturePtr signature = Api().MethodSignature(method);
            if (signature == nullptr) {
                // Logged here, once, and treated as absent.
                ScriptMethodHandles::FromMethod(method);
                continue;
            }
            if (parameterCount != -1 && Api().SignatureParameterCount(signature) != static_cast<uint32_t>(parameterCount))
                continue;
            if (Api().MethodKeptByLookup(method) == 0 && Api().MethodHiddenFromLookup(method) != 0)
                continue;
            if (kindFlags != 0 && !ScriptMethodFilter::Accepts(filterFlags, Api().SignatureHasThis(signature) != 0,
                                                               Api().SignatureParameterCount(signature)))
                continue;
            return ScriptMethodHandle{method, static_cast<uint8_t>(Api().SignatureHasThis(signature) != 0 ? 1 : 0)};
        }
        if ((filterFlags & ScriptMethodFilter::ThisClassOnly) != 0)
            break;
    }
    return ScriptMethodHandle{};
}

ScriptClassPtr ScriptImage::FindClass(ScriptImagePtr image, const char* nameSpace, const char* name)
{
    return Api().FindClass(image, nameSpace, name);
}

// ---- objects and construction ----

ScriptObjectPtr ScriptObject::New(ScriptClassPtr klass)
{
    return Api().NewObject(Api().CurrentDomain(), klass);
}

ScriptObjectPtr ScriptObject::NewConstructed(ScriptClassPtr klass, ScriptObjectPtr* exception)
{
    ScriptObjectPtr object = New(klass);
    if (object != nullptr)
        InvokeDefaultConstructor(object, exception);
    return object;
}

ScriptObjectPtr ScriptObject::NewBound(ScriptClassPtr klass, NativeObject* native)
{
    ScriptObjectPtr object = New(klass);
    return object != nullptr ? GetOrCreateWrapperLocked(object, native) : nullptr;
}

ScriptObjectPtr ScriptObject::NewBoundConstructed(ScriptClassPtr klass, NativeObject* native,
                                                  ScriptObjectPtr* exception)
{
    *exception = nullptr;
    ScriptObjectPtr object = New(klass);
    if (object == nullptr)
        return nullptr;
    ScriptObjectPtr wrapper = GetOrCreateWrapperLocked(object, native);
    // The constructor runs once per wrapper: the object that lost the race is never used.
    if (wrapper == object)
        InvokeDefaultConstructor(object, exception);
    return wrapper;
}

ScriptClassPtr ScriptObject::Class(ScriptObjectPtr object)
{
    return Api().ObjectClass(object);
}

void ScriptObject::InvokeDefaultConstructor(ScriptObjectPtr object, ScriptObjectPtr* exception)
{
    ScriptClassPtr klass = Api().ObjectClass(object);
    void* iterator = nullptr;
    ScriptMethodPtr constructor = nullptr;
    while (ScriptMethodPtr method = Api().IterateMethods(klass, &iterator)) {
        ScriptSignaturePtr signature = Api().MethodSignature(method);
        if (signature == nullptr) {
            char message[512];
            std::snprintf(message, sizeof(message), "The signature of %.200s.%.200s cannot be loaded",
                          Api().ClassName(klass), Api().MethodName(method));
            ReportAt(message, ReportMode::Error);
            continue;
        }
        if (std::strcmp(Api().MethodName(method), ConstructorName) == 0 &&
            Api().SignatureParameterCount(signature) == 0) {
            constructor = method;
            break;
        }
    }
    if (constructor == nullptr) {
        *exception = nullptr;
        return;
    }
    if (Api().CurrentThread() == nullptr) {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "The constructor of %.200s cannot be called from a thread the script runtime does not know",
                      Api().ClassName(klass));
        ReportAt(message, ReportMode::Error | ReportMode::NoStackTrace);
        return;
    }
    Api().Invoke(constructor, object, nullptr, exception);
}

void ScriptObject::Construct(ScriptObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptObjectPtr exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    if (exception != nullptr)
        ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), 0, nullptr);
}

ScriptMethodHandle ScriptObject::VirtualMethod(ScriptObjectPtr object, ScriptMethodPtr method)
{
    return ScriptMethodHandles::FromMethod(Api().VirtualMethod(object, method));
}

// ---- threads, collection and registration ----

ScriptDomainPtr ScriptApi::GetDomain()
{
    return Api().CurrentDomain();
}
ScriptThreadPtr ScriptApi::CurrentThread()
{
    return Api().CurrentThread();
}
ScriptThreadPtr ScriptApi::AttachThread(ScriptDomainPtr domain)
{
    return Api().AttachThread(domain);
}
void ScriptApi::DetachThread(ScriptThreadPtr thread)
{
    Api().DetachThread(thread);
}
intptr_t ScriptApi::OldestGeneration()
{
    return Api().OldestGeneration();
}
void ScriptApi::Collect(intptr_t generation)
{
    Api().Collect(generation);
}
void ScriptApi::RegisterInternalCall(const char* name, const void* function)
{
    Api().RegisterInternalCall(name, function);
}
void ScriptApi::RegisterQuickInternalCall(const char* name, const void* function)
{
    Api().RegisterQuickInternalCall(name, function);
}
ScriptImagePtr ScriptApi::CoreImage()
{
    return Api().CoreImage();
}
ScriptWalkPtr ScriptApi::BeginWalk(ScriptImagePtr image, uint32_t expectedCount, ScriptWalkBatch batch,
                                   void* userData, void*, void*)
{
    return Api().BeginWalk(image, expectedCount, batch, userData);
}
void ScriptApi::WalkAddObject(ScriptObjectPtr object, ScriptWalkPtr walk)
{
    Api().WalkAddObject(object, walk);
}
void ScriptApi::RunWalk(ScriptWalkPtr walk)
{
    Api().RunWalk(walk);
}
void ScriptApi::EndWalk(ScriptWalkPtr walk)
{
    Api().EndWalk(walk);
}
