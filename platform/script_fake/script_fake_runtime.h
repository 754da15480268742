#pragma once
// ScriptFakeRuntime: a small managed runtime in plain C++ that fills the whole ScriptRuntimeApi
// table, for the unit tests of the script bridge. Tests declare images, classes, fields and
// methods (method bodies are lambdas), install the table, and read back what the engine asked:
// every entry call is counted and logged in order.
//
// Its object layout is deliberately unlike Mono's (24-byte header, string length at 24 and
// units at 28, array length at 32 and elements at 40, boxed value at 24), so that engine code
// that uses a constant instead of the layout record fails its tests.
//
// Scripted failures: NewString and NewStringLength refuse invalid UTF-8 and NewStringUtf16 a
// lone surrogate (null, as the runtime does); a method can have an unloadable signature with or
// without a pending load error; threads are unattached until they attach (the creating thread
// starts attached); a body can throw (a managed exception through the out word); the root domain
// can fail; image data can carry open and load status codes.
//
// Objects are never collected or moved: they live until the fake is destroyed. Reference
// stores through SetFieldRef and SetArrayRef are plain and counted. Owned copies (texts, source
// locations) are malloc'd and counted until Free releases them.
//
// One fake at a time per process; its entries reach it through a process-wide pointer.
// Entries may be called from any thread; the fake's state is guarded by one mutex, which is not
// held while a method body runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/script_runtime/script_runtime_api.h"

// Class attributes of the declarations (ECMA-335 type attribute flags go in `flags`).
struct ScriptFakeClassDeclaration {
    uint32_t flags = 0;
    bool isValueType = false;
    bool isEnum = false;
    bool isInterface = false;
    bool isAbstract = false;
    bool isGeneric = false;
    bool isDelegate = false;
    int32_t reportedInstanceSize = 0;
    ScriptClassPtr nestingClass = nullptr;  // the declaring class of a nested class
    ScriptTypePtr enumBaseType = nullptr;   // an enum's underlying type; null: Int32
    // Bytes of one value of a value type (an array element, an inline field); 0: 8 per
    // instance field, as its fields are added.
    uint32_t valueSize = 0;
};

// A method body: the target (null for a static method), the argument pointer array as the
// caller passed it, and the exception out word, which the body sets to throw.
using ScriptFakeBody = std::function<ScriptObjectPtr(void* target, void** arguments, ScriptObjectPtr* exception)>;

struct ScriptFakeMethodDeclaration {
    bool isStatic = false;
    std::vector<ScriptTypePtr> parameters;
    ScriptTypePtr returnType = nullptr;  // null: void
    bool signatureLoads = true;          // false: MethodSignature answers null
    bool pendingLoadErrorWhenUnloadable = true;
    bool keptByLookup = true;
    bool hiddenFromLookup = false;
    ScriptFakeBody body;
};


class ScriptFakeRuntime {
public:
    using ClassDeclaration = ScriptFakeClassDeclaration;
    using Body = ScriptFakeBody;
    using MethodDeclaration = ScriptFakeMethodDeclaration;

    // The layout record the fake's objects follow.
    static ScriptObjectLayout Layout();

    ScriptFakeRuntime();
    ~ScriptFakeRuntime();
    ScriptFakeRuntime(const ScriptFakeRuntime&) = delete;
    ScriptFakeRuntime& operator=(const ScriptFakeRuntime&) = delete;

    // The fake's table; every entry is filled.
    const ScriptRuntimeApi& Api() const;
    // Installs the table and the layout record (InstallScriptRuntimeApi); the destructor
    // uninstalls what it installed.
    bool Install();

    // ---- declarations ----
    ScriptImagePtr CoreImage() const;
    ScriptImagePtr AddImage(const char* assemblyName);
    // Bytes that OpenImageFromData recognises as the image; the status codes are answered by
    // OpenImageFromData and LoadAssemblyFromImage (non-zero fails them). Other bytes fail with
    // the status BadImageStatus.
    void AddImageData(ScriptImagePtr image, std::string bytes, int32_t openStatus = 0, int32_t loadStatus = 0);
    static constexpr int32_t BadImageStatus = 3;
    ScriptClassPtr AddClass(ScriptImagePtr image, const char* nameSpace, const char* name, ScriptClassPtr parent,
                            const ClassDeclaration& declaration = {});
    // Instance fields take one 8-byte slot each after the parent's fields (a value-typed field
    // its type's value size, rounded up to 8); static fields none.
    ScriptFieldPtr AddField(ScriptClassPtr klass, const char* name, ScriptTypePtr type, uint32_t flags = 6);
    // An instance field of a value type at a byte of its value that the test chooses, as an
    // explicit struct layout places it (the runtime's offset is the header's size more); the
    // class's value size is then its declaration's.
    ScriptFieldPtr AddFieldAt(ScriptClassPtr klass, const char* name, ScriptTypePtr type, uint32_t valueOffset);
    ScriptMethodPtr AddMethod(ScriptClassPtr klass, const char* name, MethodDeclaration declaration);
    // An interface (a class declared with isInterface) that the class and its subclasses
    // implement, for IsSubclassOf with checkInterfaces 1.
    void AddInterface(ScriptClassPtr klass, ScriptClassPtr interfaceClass);
    // A custom attribute of the attribute class on a class, method or field.
    void AddAttribute(const void* member, ScriptClassPtr attributeClass);
    // A core library class by name ("Object", "String", "Int32", "Exception", ...); null when
    // the fake has none.
    ScriptClassPtr CoreClass(const char* name) const;
    static ScriptTypePtr TypeOf(ScriptClassPtr klass);

    // ---- objects ----
    ScriptObjectPtr NewObject(ScriptClassPtr klass);
    ScriptStringPtr NewString(const std::u16string& units);
    // An exception of a class found by namespace and name in any image, with a message.
    ScriptExceptionPtr NewException(const char* nameSpace, const char* className, const char* message);
    // The message an exception was made with; empty for a non-exception.
    std::string ExceptionMessage(ScriptObjectPtr exception) const;
    std::string ClassNameOf(ScriptObjectPtr object) const;
    // The word of an object's field (a reference, or the low bytes of a value), read plainly.
    void* FieldWord(ScriptObjectPtr object, ScriptFieldPtr field) const;

    // ---- scripted behaviour ----
    void SetRootDomainFails(bool fails);
    // The calling thread's attachment, as CurrentThread answers it.
    void SetCallingThreadAttached(bool attached);
    // Exception pending after a native call set one (SetPendingException); Invoke moves it into
    // the out word when the body returns. Take clears it.
    ScriptExceptionPtr PendingException() const;
    ScriptExceptionPtr TakePendingException();

    // ---- what the engine asked ----
    uint32_t Calls(ScriptRuntimeEntry entry) const;
    uint32_t TotalCalls() const;
    // Every entry call in order since the last ClearCalls.
    std::vector<ScriptRuntimeEntry> CallLog() const;
    void ClearCalls();

    // ---- the heap ----
    // The fake never collects: every object it made lives as long as the fake. A caller that
    // makes objects without end (a fuzz run, one input after another) takes a mark before an
    // input and drops what the input made afterwards, once it holds no pointer to it; objects
    // a GC handle holds stay, as a collection would keep them.
    size_t ObjectMark() const;
    void DropObjectsMadeSince(size_t mark);
    // Entry calls made from a thread that was not attached while the root domain existed
    // (CurrentThread and AttachThread excepted): a real runtime would fail on them.
    uint32_t UnattachedCalls() const;
    // Entries the fake answers without doing the work (always zero or null), and how often.
    uint32_t UnsupportedCalls() const;
    // Owned copies handed out and not yet released with Free.
    int32_t OutstandingCopies() const;

    struct InternalCall {
        std::string name;
        const void* function;
    };
    const std::vector<InternalCall>& InternalCalls() const;
    // The address registered for a name; null when none.
    const void* FindInternalCall(const char* name) const;

    // Arguments the set-up entries received.
    std::vector<std::string> ParsedOptions() const;
    std::string AssemblyFolder() const;
    std::string ConfigurationFolder() const;
    std::string AssemblySearchPath() const;
    ScriptPathCheckHook PathCheckHook() const;
    ScriptLibraryNameMapper LibraryNameMapper() const;
    ScriptLibraryLoadHook LibraryLoadHook() const;
    void* SettingsRecord() const;
    // The images opened from data or loaded and not closed, by assembly name.
    std::vector<std::string> LoadedAssemblyNames() const;

    struct State;

private:
    std::unique_ptr<State> state;
    bool installed = false;
};
