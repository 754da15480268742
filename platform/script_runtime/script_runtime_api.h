#pragma once
// ScriptRuntimeApi: every operation the engine asks of the embedded managed runtime, one
// function pointer each. A runtime adapter (the Mono adapter, or the fake for tests) fills one
// table and installs it once, before any other script operation; the table stays unchanged
// until the runtime is shut down. Nothing above this library calls a runtime directly.
//
// The entries are listed once, in SCRIPT_RUNTIME_ENTRIES, as X(Name, result, (parameters))
// with a one-line contract each; the table, the entry enum (ScriptRuntimeEntry) and the name
// table come from that list, so they cannot disagree. Texts are UTF-8 and zero-terminated.
// "Owned" texts and records are copies handed out by the runtime, released with Free (texts)
// or the named release entry; every other text belongs to the runtime and lives as long as
// the handle it was asked of.
//
// Managed references stored into managed objects or arrays go only through SetFieldRef and
// SetArrayRef, or CopyValuesToArray for value-type elements that hold references (the
// collector moves objects and needs its write barrier). Native memory holds a
// managed address only under a pinned GC handle or on an attached thread's stack.
//
// Threads: the entries take no engine lock. Every entry but CurrentThread and AttachThread
// needs a thread attached to the runtime once the root domain exists.

#include <cstddef>
#include <cstdint>

#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_handles.h"

// Native library hooks through which the runtime loads libraries for calls from scripts into
// native code. The load hook answers a library handle or null; the free hook answers 0.
using ScriptLibraryLoadHook = void* (*)(const char* name, int32_t flags, char** error, void* userData);
using ScriptLibrarySymbolHook = void* (*)(void* library, const char* symbol, char** error, void* userData);
using ScriptLibraryFreeHook = void* (*)(void* library, void* userData);
// Maps a library name a script names to the path the runtime loads; null keeps the name.
using ScriptLibraryNameMapper = const char* (*)(const char* name);
// Asked before an assembly path is loaded: 1 allows it, 0 refuses it.
using ScriptPathCheckHook = int32_t (*)(const char* path);
// Receives the objects a reference walk found, in batches, during RunWalk.
using ScriptWalkBatch = void (*)(void* const* objects, uint32_t count, void* userData);

// A native entry of one managed method: runs it on the target; a script throw comes back in
// *exception (never null), which the caller clears first.
using ScriptDirectEntry = void (*)(ScriptObjectPtr target, ScriptObjectPtr* exception);
using ScriptDirectBoolEntry = uint8_t (*)(ScriptObjectPtr target, ScriptObjectPtr* exception);
using ScriptDirectReferenceEntry = ScriptObjectPtr (*)(ScriptObjectPtr target, ScriptObjectPtr* exception);

// clang-format off
#define SCRIPT_RUNTIME_ENTRIES(X) \
    /* ---- set-up and shut-down: called only by the runtime start and shut-down, in their order ---- */ \
    /* runtime assembly folder and configuration folder */ \
    X(SetDirectories, void, (const char* assemblyFolder, const char* configurationFolder)) \
    /* the assembly search path, folders joined by ':' */ \
    X(SetAssemblySearchPath, void, (const char* searchPath)) \
    /* reads the runtime's own configuration, after the paths; called with 0 */ \
    X(LoadConfiguration, void, (int32_t zero)) \
    /* switches on the debug information of compiled code (source files and lines); called with 1, before the first image */ \
    X(EnableDebugInformation, void, (int32_t one)) \
    /* set-up step by position, after EnableDebugInformation; its word goes to SetupApply */ \
    X(SetupQuery, intptr_t, (int32_t zero)) \
    /* set-up step by position that takes the SetupQuery word; called with (0, word, 0) */ \
    X(SetupApply, void, (int32_t zero, intptr_t word, int32_t zero2)) \
    /* runtime options; a null option list is never passed (the start passes {""}) */ \
    X(ParseOptions, void, (int32_t count, const char* const* options, int32_t zero)) \
    /* creates the root domain; null means the runtime cannot run */ \
    X(CreateRootDomain, ScriptDomainPtr, (const char* domainName, const char* runtimeVersion)) \
    /* the calling thread's runtime thread, null when it is not attached; never attaches */ \
    X(CurrentThread, ScriptThreadPtr, ()) \
    /* makes CurrentThread's answer the runtime's main thread */ \
    X(SetMainThread, void, (ScriptThreadPtr thread)) \
    /* address of the engine-owned runtime settings record, kept for the runtime's life */ \
    X(SetSettingsRecord, void, (void* settings)) \
    /* last set-up step by position, after the settings record; called with 0 */ \
    X(SetupFinal, void, (int32_t zero)) \
    /* native library hooks with their user data */ \
    X(SetNativeLibraryHooks, void, (ScriptLibraryLoadHook load, ScriptLibrarySymbolHook symbol, ScriptLibraryFreeHook release, void* userData)) \
    /* library name mapping hook */ \
    X(SetLibraryNameMapper, void, (ScriptLibraryNameMapper mapper)) \
    /* assembly path check hook, asked before every assembly load */ \
    X(SetPathCheckHook, void, (ScriptPathCheckHook check)) \
    /* three steps by position before each load of the core assembly, after the path check hook; called with 0 each, in order */ \
    X(BeforeCoreLoad1, void, (int32_t zero)) \
    X(BeforeCoreLoad2, void, (int32_t zero)) \
    X(BeforeCoreLoad3, void, (int32_t zero)) \
    /* four shut-down steps by position before the root domain's clean-up, in order */ \
    X(BeforeCleanup1, void, ()) \
    X(BeforeCleanup2, void, ()) \
    X(BeforeCleanup3, void, ()) \
    X(BeforeCleanup4, void, ()) \
    /* the root domain, for Cleanup */ \
    X(RootDomain, ScriptDomainPtr, ()) \
    /* the last call into the runtime */ \
    X(Cleanup, void, (ScriptDomainPtr rootDomain)) \
    /* ---- domains and threads ---- */ \
    /* the current domain; null before the runtime runs */ \
    X(CurrentDomain, ScriptDomainPtr, ()) \
    /* attaches the calling thread; it may call scripts afterwards */ \
    X(AttachThread, ScriptThreadPtr, (ScriptDomainPtr domain)) \
    /* detaches a thread that AttachThread attached */ \
    X(DetachThread, void, (ScriptThreadPtr thread)) \
    /* the runtime's oldest collector generation, passed straight to Collect */ \
    X(OldestGeneration, intptr_t, ()) \
    /* runs a garbage collection of every generation up to the given one */ \
    X(Collect, void, (intptr_t generation)) \
    /* ---- assemblies and images ---- */ \
    /* image from bytes (copied when copy is 1); a non-zero status or null is a failure */ \
    X(OpenImageFromData, ScriptImagePtr, (const char* bytes, uint32_t byteCount, int32_t copy, int32_t* status, int32_t refOnly, const char* path)) \
    /* assembly of an opened image; a non-zero status or null is a failure */ \
    X(LoadAssemblyFromImage, ScriptAssemblyPtr, (ScriptImagePtr image, const char* path, int32_t* status, int32_t refOnly)) \
    /* drops the engine's reference to an image */ \
    X(CloseImage, void, (ScriptImagePtr image)) \
    /* the image of an assembly */ \
    X(AssemblyImage, ScriptImagePtr, (ScriptAssemblyPtr assembly)) \
    /* parses an assembly name into a runtime record; non-zero when parsed */ \
    X(ParseAssemblyName, int32_t, (const char* name, ScriptAssemblyName* out)) \
    /* releases a record ParseAssemblyName filled; an empty record does nothing */ \
    X(FreeAssemblyName, void, (ScriptAssemblyName* name)) \
    /* loads an assembly by parsed name; null when absent */ \
    X(LoadAssemblyByName, ScriptAssemblyPtr, (const ScriptAssemblyName* name)) \
    /* image of the runtime's core library; constant while the runtime runs */ \
    X(CoreImage, ScriptImagePtr, ()) \
    /* class by namespace and name in an image; null when absent */ \
    X(FindClass, ScriptClassPtr, (ScriptImagePtr image, const char* nameSpace, const char* name)) \
    /* the image's assembly name */ \
    X(ImageName, const char*, (ScriptImagePtr image)) \
    /* the core library's root object class, which the common class table keeps as its word 1 */ \
    X(CoreObjectClass, ScriptClassPtr, ()) \
    /* ---- classes ---- */ \
    /* class name */ \
    X(ClassName, const char*, (ScriptClassPtr klass)) \
    /* class namespace; empty for none */ \
    X(ClassNamespace, const char*, (ScriptClassPtr klass)) \
    /* base class; null at the root */ \
    X(ClassParent, ScriptClassPtr, (ScriptClassPtr klass)) \
    /* declaring class of a nested class; null for a top-level class */ \
    X(ClassNestingClass, ScriptClassPtr, (ScriptClassPtr klass)) \
    /* image of the class */ \
    X(ClassImage, ScriptImagePtr, (ScriptClassPtr klass)) \
    /* type attribute flags, ECMA-335 encoding (0x2000 serializable) */ \
    X(ClassFlags, uint32_t, (ScriptClassPtr klass)) \
    /* non-zero when klass is other or derives from it; with checkInterfaces 1 also when it implements it */ \
    X(IsSubclassOf, int32_t, (ScriptClassPtr klass, ScriptClassPtr other, int32_t checkInterfaces)) \
    /* non-zero for a struct or enum */ \
    X(IsValueType, int32_t, (ScriptClassPtr klass)) \
    /* non-zero for an enum */ \
    X(IsEnum, int32_t, (ScriptClassPtr klass)) \
    /* underlying integer type of an enum */ \
    X(EnumBaseType, ScriptTypePtr, (ScriptClassPtr enumClass)) \
    /* non-zero for an interface */ \
    X(IsInterface, int32_t, (ScriptClassPtr klass)) \
    /* non-zero for a class that cannot be instantiated directly */ \
    X(IsAbstract, int32_t, (ScriptClassPtr klass)) \
    /* non-zero for a generic class (its name carries the arity); refused as a script class */ \
    X(IsGeneric, int32_t, (ScriptClassPtr klass)) \
    /* non-zero for a delegate class; refused as a script class */ \
    X(IsDelegate, int32_t, (ScriptClassPtr klass)) \
    /* bytes of one instance, header included; serialization records it beside a behaviour's managed object */ \
    X(ClassInstanceSize, int32_t, (ScriptClassPtr klass)) \
    /* bytes one value of the class takes as an array element */ \
    X(ArrayElementSize, int32_t, (ScriptClassPtr klass)) \
    /* bytes per element of arrays of an array class */ \
    X(ArrayClassElementSize, int32_t, (ScriptClassPtr arrayClass)) \
    /* element class of an array class */ \
    X(ArrayElementClass, ScriptClassPtr, (ScriptClassPtr arrayClass)) \
    /* array class of an element class and rank */ \
    X(ArrayClass, ScriptClassPtr, (ScriptClassPtr elementClass, uint32_t rank)) \
    /* the class's type */ \
    X(ClassType, ScriptTypePtr, (ScriptClassPtr klass)) \
    /* next field of the class itself (not its bases); *iterator null to start; null at the end */ \
    X(IterateFields, ScriptFieldPtr, (ScriptClassPtr klass, void** iterator)) \
    /* next method of the class itself, in the runtime's order; null at the end */ \
    X(IterateMethods, ScriptMethodPtr, (ScriptClassPtr klass, void** iterator)) \
    /* next nested class; null at the end */ \
    X(IterateNestedClasses, ScriptClassPtr, (ScriptClassPtr klass, void** iterator)) \
    /* field of the class itself by name; null when absent */ \
    X(FieldByName, ScriptFieldPtr, (ScriptClassPtr klass, const char* name)) \
    /* offset of the engine's word in every class record; negative when the word lives outside (ClassUserData reads it) */ \
    X(ClassUserDataOffset, int32_t, ()) \
    /* stores the engine's word for a class */ \
    X(SetClassUserData, void, (ScriptClassPtr klass, void* word)) \
    /* the engine's word for a class; null until set */ \
    X(ClassUserData, void*, (ScriptClassPtr klass)) \
    /* ---- types ---- */ \
    /* ECMA-335 element type code (2 boolean ... 14 string, 17 value type, 18 class, 29 array) */ \
    X(TypeCode, int32_t, (ScriptTypePtr type)) \
    /* owned copy of the type's name */ \
    X(TypeName, char*, (ScriptTypePtr type)) \
    /* class of any type */ \
    X(ClassFromType, ScriptClassPtr, (ScriptTypePtr type)) \
    /* class of a class or value type */ \
    X(ClassOfType, ScriptClassPtr, (ScriptTypePtr type)) \
    /* reflection type object of a type */ \
    X(TypeObject, ScriptObjectPtr, (ScriptDomainPtr domain, ScriptTypePtr type)) \
    /* type held by a reflection type object */ \
    X(TypeOfTypeObject, ScriptTypePtr, (ScriptObjectPtr typeObject)) \
    /* ---- fields ---- */ \
    /* field name */ \
    X(FieldName, const char*, (ScriptFieldPtr field)) \
    /* field type */ \
    X(FieldType, ScriptTypePtr, (ScriptFieldPtr field)) \
    /* field attribute flags, ECMA-335 (0x10 static, 0x20 init-only, 0x80 not serialized, low 4 bits access) */ \
    X(FieldFlags, uint32_t, (ScriptFieldPtr field)) \
    /* byte offset in an object of its class, header included */ \
    X(FieldOffset, uint32_t, (ScriptFieldPtr field)) \
    /* class that declares the field */ \
    X(FieldDeclaringClass, ScriptClassPtr, (ScriptFieldPtr field)) \
    /* ---- methods, signatures and invocation ---- */ \
    /* method name */ \
    X(MethodName, const char*, (ScriptMethodPtr method)) \
    /* class that declares the method */ \
    X(MethodClass, ScriptClassPtr, (ScriptMethodPtr method)) \
    /* signature; null when it cannot be loaded (a load error may then be pending) */ \
    X(MethodSignature, ScriptSignaturePtr, (ScriptMethodPtr method)) \
    /* parameters, this not counted */ \
    X(SignatureParameterCount, uint32_t, (ScriptSignaturePtr signature)) \
    /* non-zero for an instance method */ \
    X(SignatureHasThis, int32_t, (ScriptSignaturePtr signature)) \
    /* return type */ \
    X(SignatureReturnType, ScriptTypePtr, (ScriptSignaturePtr signature)) \
    /* next parameter type; null after the last */ \
    X(IterateParameterTypes, ScriptTypePtr, (ScriptSignaturePtr signature, void** iterator)) \
    /* owned text of the method's signature */ \
    X(SignatureText, char*, (ScriptMethodPtr method, int32_t includeNamespace)) \
    /* the method lookup passes over a method that it does not keep and that is hidden from it */ \
    X(MethodKeptByLookup, int32_t, (ScriptMethodPtr method)) \
    X(MethodHiddenFromLookup, int32_t, (ScriptMethodPtr method)) \
    /* the method the object's class runs for a virtual or interface method */ \
    X(VirtualMethod, ScriptMethodPtr, (ScriptObjectPtr object, ScriptMethodPtr method)) \
    /* runs a method; a script throw comes back in *exception (never null) and the call returns */ \
    X(Invoke, ScriptObjectPtr, (ScriptMethodPtr method, void* target, void** arguments, ScriptObjectPtr* exception)) \
    /* runs a method that returns a bool, as Invoke, and answers its value (0 after a throw) */ \
    X(InvokeBool, int32_t, (ScriptMethodPtr method, void* target, void** arguments, ScriptObjectPtr* exception)) \
    /* runs a delegate held as an array element with a target and argument word; throw as Invoke */ \
    X(InvokeElement, ScriptObjectPtr, (ScriptObjectPtr element, void* target, void* argument, ScriptObjectPtr* exception)) \
    /* the entry that runs a parameterless instance method returning nothing on the target, as Invoke */ \
    /* runs it (the same call, the same exception), for every object of the target's class; null when */ \
    /* such calls must go through Invoke */ \
    X(DirectEntryWithoutResult, ScriptDirectEntry, (ScriptMethodPtr method, ScriptObjectPtr target)) \
    /* the same for one that returns a bool (its value, 0 after a throw) or a reference (null after a throw) */ \
    X(DirectEntryReturningBool, ScriptDirectBoolEntry, (ScriptMethodPtr method, ScriptObjectPtr target)) \
    X(DirectEntryReturningReference, ScriptDirectReferenceEntry, (ScriptMethodPtr method, ScriptObjectPtr target)) \
    /* ---- objects, strings and arrays ---- */ \
    /* new instance; no constructor runs */ \
    X(NewObject, ScriptObjectPtr, (ScriptDomainPtr domain, ScriptClassPtr klass)) \
    /* class of an object */ \
    X(ObjectClass, ScriptClassPtr, (ScriptObjectPtr object)) \
    /* new string in the current domain; null when the text is not valid UTF-8 */ \
    X(NewString, ScriptStringPtr, (const char* text)) \
    /* new string of UTF-8 bytes; null when refused */ \
    X(NewStringLength, ScriptStringPtr, (ScriptDomainPtr domain, const char* bytes, int32_t byteCount)) \
    /* new string of zero-terminated UTF-16; null when refused */ \
    X(NewStringUtf16, ScriptStringPtr, (const char16_t* text)) \
    /* owned zero-terminated UTF-8 copy of a string */ \
    X(StringToUtf8, char*, (ScriptStringPtr string)) \
    /* new one-dimensional array */ \
    X(NewArray, ScriptArrayPtr, (ScriptDomainPtr domain, ScriptClassPtr elementClass, uintptr_t length)) \
    /* new multi-dimensional array of an array class; lengths in rank order, lower bounds null */ \
    X(NewArrayWithLengths, ScriptArrayPtr, (ScriptDomainPtr domain, ScriptClassPtr arrayClass, uintptr_t* lengths, intptr_t* lowerBounds)) \
    /* new one-dimensional array of an array class of rank 1 (ArrayClass), skipping the look-up of the array class */ \
    X(NewArrayOfClass, ScriptArrayPtr, (ScriptDomainPtr domain, ScriptClassPtr arrayClass, uintptr_t length)) \
    /* address of an element, computed by the runtime */ \
    X(ArrayElementAddressChecked, char*, (ScriptArrayPtr array, int32_t elementSize, uintptr_t index)) \
    /* length of an array (not null-safe) */ \
    X(ArrayLength, uintptr_t, (ScriptArrayPtr array)) \
    /* stores a reference into an object's field at fieldAddress, through the write barrier */ \
    X(SetFieldRef, void, (ScriptObjectPtr object, void* fieldAddress, ScriptObjectPtr value)) \
    /* stores a reference into an array element at slotAddress, through the write barrier */ \
    X(SetArrayRef, void, (ScriptArrayPtr array, void* slotAddress, ScriptObjectPtr value)) \
    /* copies count value-type elements from native memory into an array from index, through one write barrier for the whole range; the references among the values must be pinned or on the calling thread's stack */ \
    X(CopyValuesToArray, void, (ScriptArrayPtr array, uintptr_t index, const void* values, uint32_t count)) \
    /* releases owned texts and records */ \
    X(Free, void, (void* memory)) \
    /* ---- GC handles ---- */ \
    /* handle that keeps an object alive (pinned when 1); InvalidScriptGCHandle when refused */ \
    X(NewHandle, ScriptGCHandle, (ScriptObjectPtr object, int32_t pinned)) \
    /* object of a handle */ \
    X(HandleTarget, ScriptObjectPtr, (ScriptGCHandle handle)) \
    /* releases a handle */ \
    X(FreeHandle, void, (ScriptGCHandle handle)) \
    /* ---- custom attributes ---- */ \
    /* attribute record of a method; null without custom attributes */ \
    X(MethodAttributes, ScriptAttributesPtr, (ScriptMethodPtr method)) \
    /* attribute record of a class; null without custom attributes */ \
    X(ClassAttributes, ScriptAttributesPtr, (ScriptClassPtr klass)) \
    /* attribute record of a field; null without custom attributes */ \
    X(FieldAttributes, ScriptAttributesPtr, (ScriptClassPtr klass, ScriptFieldPtr field)) \
    /* non-zero when an attribute of the class is present */ \
    X(HasAttribute, int32_t, (ScriptAttributesPtr attributes, ScriptClassPtr attributeClass)) \
    /* releases an attribute record */ \
    X(FreeAttributes, void, (ScriptAttributesPtr attributes)) \
    /* ---- exceptions ---- */ \
    /* new exception of a named class with a message */ \
    X(ExceptionFromName, ScriptExceptionPtr, (ScriptImagePtr image, const char* nameSpace, const char* className, const char* message)) \
    /* new argument-null exception of the runtime's own kind naming the parameter */ \
    X(ArgumentNullException, ScriptExceptionPtr, (const char* parameterName)) \
    /* makes the exception pending: it is thrown in the calling script when the native call returns */ \
    X(SetPendingException, void, (ScriptExceptionPtr exception)) \
    /* the pending load error; null when none or when the runtime cannot tell */ \
    X(PendingLoadError, ScriptLoadErrorPtr, ()) \
    /* exception object of a load error */ \
    X(LoadErrorException, ScriptExceptionPtr, (ScriptLoadErrorPtr error)) \
    /* ---- native calls ---- */ \
    /* binds a native function to the script method declared with that name */ \
    X(RegisterInternalCall, void, (const char* name, const void* function)) \
    /* as RegisterInternalCall, for a function that never blocks or waits: the runtime calls it */ \
    /* without switching the thread's collector state around it */ \
    X(RegisterQuickInternalCall, void, (const char* name, const void* function)) \
    /* ---- code addresses ---- */ \
    /* the compiled method containing a code address; null outside compiled script code */ \
    X(CodeInfo, const ScriptCodeInfo*, (ScriptDomainPtr domain, const void* address)) \
    /* source position of an offset into a method's code; null without debug information */ \
    X(SourceLocation, ScriptSourceLocation*, (ScriptMethodPtr method, uint32_t codeOffset, ScriptDomainPtr domain)) \
    /* releases a record SourceLocation gave */ \
    X(FreeSourceLocation, void, (ScriptSourceLocation* location)) \
    /* ---- reference walk ---- */ \
    /* starts a walk of an image's objects; batch gets what RunWalk finds */ \
    X(BeginWalk, ScriptWalkPtr, (ScriptImagePtr image, uint32_t expectedCount, ScriptWalkBatch batch, void* userData)) \
    /* adds one object to walk from */ \
    X(WalkAddObject, void, (ScriptObjectPtr object, ScriptWalkPtr walk)) \
    /* runs the walk, calling the batch callback */ \
    X(RunWalk, void, (ScriptWalkPtr walk)) \
    /* releases a walk */ \
    X(EndWalk, void, (ScriptWalkPtr walk))
// clang-format on

enum class ScriptRuntimeEntry : uint32_t {
#define SCRIPT_RUNTIME_ENUM(name, result, parameters) name,
    SCRIPT_RUNTIME_ENTRIES(SCRIPT_RUNTIME_ENUM)
#undef SCRIPT_RUNTIME_ENUM
        Count
};
constexpr uint32_t ScriptRuntimeEntryCount = static_cast<uint32_t>(ScriptRuntimeEntry::Count);

// The entry's name as written in the table ("StringToUtf8"); "?" out of range.
const char* ScriptRuntimeEntryName(ScriptRuntimeEntry entry);

struct ScriptRuntimeApi {
#define SCRIPT_RUNTIME_FIELD(name, result, parameters) result(*name) parameters = nullptr;
    SCRIPT_RUNTIME_ENTRIES(SCRIPT_RUNTIME_FIELD)
#undef SCRIPT_RUNTIME_FIELD
};

// The signature of one entry, for adapters that wrap entries generically.
template <ScriptRuntimeEntry Entry>
struct ScriptRuntimeEntryType;
#define SCRIPT_RUNTIME_TYPE(name, result, parameters)                                   \
    template <>                                                                          \
    struct ScriptRuntimeEntryType<ScriptRuntimeEntry::name> {                            \
        using Function = result(*) parameters;                                           \
        static constexpr Function ScriptRuntimeApi::* Member = &ScriptRuntimeApi::name;  \
    };
SCRIPT_RUNTIME_ENTRIES(SCRIPT_RUNTIME_TYPE)
#undef SCRIPT_RUNTIME_TYPE

// ---- the installed table ----

// Installs a complete table and its layout record; an entry left null, a second install or an
// unsound layout is refused with a report (false). The table is copied; the adapter keeps
// whatever its entries point at alive until UninstallScriptRuntimeApi.
bool InstallScriptRuntimeApi(const ScriptRuntimeApi& api, const ScriptObjectLayout& layout);
// After the runtime's Cleanup, or at the end of a test.
void UninstallScriptRuntimeApi();
bool ScriptRuntimeApiInstalled();
// The installed table; asserts that one is installed.
const ScriptRuntimeApi& GetScriptRuntimeApi();
// The installed layout record; asserts that one is installed.
const ScriptObjectLayout& GetScriptObjectLayout();
// The wrapper's native-pointer offset becomes known when the core script assembly loads (the
// object base class's first field); 0 clears it again before a reload.
void SetScriptWrapperNativePointerOffset(uint32_t offset);
