#pragma once
// ScriptCore (persistent id 116, global manager slot 5): what the bridge knows of the loaded
// script world. It owns the assembly names and their loaded images, the script asset list,
// the common class table of runtime classes, the index from native classes to script classes
// with the (script class, native type) pairs, and the registry of ScriptClassInfo records.
// Its stored fields are the asset list and the assembly names (class version 2).
//
// The lookups by name (FindClass and its relatives) are how the rest of the bridge finds
// classes and methods; they are static and read the script core in slot 5 for the assembly
// names and images (without one, only the runtime's core library is reachable).
//
// Assembly names come from data: a name that is not in the names list is asked of the
// runtime only when it is a bare assembly name (no separator, no ".."), so that stored data
// never points the runtime at a file of its choosing.
//
// Threads: main thread only; nothing here is locked. The lookups may run on any thread that
// runs script code while no load is in progress.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/dynamic_bit_array.h"
#include "core/memory/stl_allocator.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"
#include "platform/script_runtime/script_runtime_api.h"

class ScriptAsset;
class ScriptClassInfo;
struct CoreScriptClasses;

// ---- The common class table -------------------------------------------------------------

// 31 words of runtime classes the bridge uses everywhere, zero until built and after every
// drop of the class caches. Words 2 to 22 and 24 are classes of the runtime's core library;
// word 23 is the one-dimensional array class of word 22; words 25 to 30 are three methods.
struct CommonScriptClasses {
    static constexpr int32_t WordCount = 31;
    static constexpr int32_t FirstClassWord = 2;
    static constexpr int32_t LastClassWord = 24;
    static constexpr int32_t ClassCount = LastClassWord - FirstClassWord + 1;
    static constexpr int32_t MethodCount = 3;

    ScriptImagePtr engineImage = nullptr;  // word 0: the image of the engine object base class
    void* runtimeWord = nullptr;           // word 1: CoreObjectClass when the table was built
    ScriptClassPtr classes[ClassCount] = {};
    ScriptMethodHandle methods[MethodCount] = {};  // words 25-26, 27-28, 29-30

    // The class in a word from 2 to 24; null for any other word.
    ScriptClassPtr ClassWord(int32_t word) const
    {
        return word >= FirstClassWord && word <= LastClassWord ? classes[word - FirstClassWord] : nullptr;
    }
    ScriptClassPtr& ClassWordRef(int32_t word) { return classes[word - FirstClassWord]; }

    // A method returning the enumerator counts as a coroutine.
    ScriptClassPtr Enumerator() const { return ClassWord(2); }
    // A parameter of the root object class accepts any argument.
    ScriptClassPtr RootObject() const { return ClassWord(3); }
    ScriptClassPtr String() const { return ClassWord(4); }
    ScriptClassPtr Byte() const { return ClassWord(5); }
    ScriptClassPtr Int32() const { return ClassWord(9); }
    ScriptClassPtr Boolean() const { return ClassWord(11); }
    // Descendants of this class are never serialized as script fields.
    ScriptClassPtr ExcludedReference() const { return ClassWord(12); }
    ScriptClassPtr Float() const { return ClassWord(22); }
    ScriptClassPtr FloatArray() const { return ClassWord(23); }
    ScriptClassPtr Double() const { return ClassWord(24); }
    const ScriptMethodHandle& EnumeratorMoveNext() const { return methods[0]; }
    const ScriptMethodHandle& EnumeratorCurrent() const { return methods[1]; }
    const ScriptMethodHandle& EnumerableGetEnumerator() const { return methods[2]; }

    void Clear() { *this = CommonScriptClasses{}; }
    bool IsEmpty() const;
};
static_assert(sizeof(CommonScriptClasses) == CommonScriptClasses::WordCount * sizeof(void*),
              "the common class table is 31 pointer-sized words");

// ---- The script asset list --------------------------------------------------------------

// The instance ids of the script assets the project holds, sorted ascending without
// duplicates (buffer label 76). Stored as an array of object references.
struct ScriptAssetList {
    DynamicArray<ObjectRef> ids{Label76};

    // The first asset whose class name equals the text exactly, or null.
    ScriptAsset* FindByClassName(const char* className) const;
    // The first asset whose class is the class, or null.
    ScriptAsset* FindByClass(ScriptClassPtr klass) const;
    // Adds the asset's id in sorted position unless present; null inserts id 0.
    void Insert(const ScriptAsset* asset);
};

// ---- The script core --------------------------------------------------------------------

class ScriptCore : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 116;
    static constexpr int32_t GlobalManagerSlot = 5;
    static constexpr int32_t ClassVersion = 2;
    // The version whose data keeps its older assembly names in a second field.
    static constexpr int32_t LastNameSetVersion = 1;

    // The runtime's own core library: a lookup in it goes to the runtime's core image.
    static constexpr const char* CoreLibraryName = "mscorlib.dll";
    // The extension an assembly file name may carry; the runtime is asked for the name
    // without it.
    static constexpr const char* AssemblyExtension = "dll";
    // Index 0 of the names: the engine's core script assembly.
    static constexpr const char* CoreAssemblyName = "EngineCore.dll";
    static constexpr int32_t CoreAssemblyIndex = 0;
    static constexpr int32_t SecondAssemblyIndex = 1;
    static constexpr int32_t FirstUserAssemblyIndex = 2;

    // The common class table's namespaces in the runtime's core library.
    static constexpr const char* SystemNamespace = "System";
    static constexpr const char* CollectionsNamespace = "System.Collections";

    // Stored field names.
    static constexpr const char* ScriptAssetsFieldName = "scriptAssets";
    static constexpr const char* AssemblyNamesFieldName = "assemblyNames";
    static constexpr const char* OlderAssemblyNameSetFieldName = "assemblyNameSet";

    using AssemblyNames = std::vector<CoreString, StlAllocator<CoreString, Label66>>;
    using ImageList = std::vector<ScriptImagePtr, StlAllocator<ScriptImagePtr, Label76>>;
    using NativeClassIndex = std::vector<ScriptClassPtr, StlAllocator<ScriptClassPtr, Label76>>;
    using NativeTypePair = std::pair<ScriptClassPtr, const TypeRecord*>;
    using NativeTypePairs = std::vector<NativeTypePair, StlAllocator<NativeTypePair, Label76>>;
    struct ClassAddressLess {
        bool operator()(ScriptClassPtr a, ScriptClassPtr b) const
        {
            return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
        }
    };
    using ClassInfoRegistry =
        std::map<ScriptClassPtr, ScriptClassInfo*, ClassAddressLess,
                 StlAllocator<std::pair<const ScriptClassPtr, ScriptClassInfo*>, Label76>>;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // Puts itself into slot 5 and installs the native library hooks with the runtime (when a
    // runtime table is installed).
    ScriptCore(MemoryLabel label, CreateMode mode);
    ~ScriptCore() override;

    // The script core in slot 5, or null.
    static ScriptCore* Get();

    // ---- Lookups by name (no script core: only the core library) ------------------------
    // A class name with '/' names a nested class, outer classes first; an empty part gives
    // null.
    static ScriptClassPtr FindClass(const char* assemblyName, const char* nameSpace, const char* className);
    // As FindClass; a missing class is reported (mode 1) naming assembly, namespace and class.
    static ScriptClassPtr FindClassOrReport(const char* assemblyName, const char* nameSpace, const char* className);
    // The method of the name with any parameter count in the class or its bases; the empty
    // handle when the class or the method is missing. No report.
    static ScriptMethodHandle TryFindMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                            const char* methodName);
    // As TryFindMethod; a missing method is reported (mode 1).
    static ScriptMethodHandle FindMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName);
    // The class of the namespace and name in the assembly: the core library, a listed
    // assembly's loaded image (never loading one), or a bare assembly name asked of the
    // runtime.
    static ScriptClassPtr ClassFromAssembly(const char* className, const char* nameSpace, const char* assemblyName);
    // The engine class of a native class name in the core assembly, tried under the engine
    // namespaces in order.
    static ScriptClassPtr FindEngineClass(const char* nativeClassName);

    // ---- Images and names ----------------------------------------------------------------
    // Index of the image in the image list, or -1 (null is never found).
    int32_t ImageIndex(ScriptImagePtr image) const;
    const ImageList& Images() const { return images; }
    ImageList& Images() { return images; }
    const AssemblyNames& GetAssemblyNames() const { return assemblyNames; }
    void SetAssemblyNames(AssemblyNames names) { assemblyNames = std::move(names); }

    // ---- Native classes ------------------------------------------------------------------
    // The index's entry for the class; null when it has none or lies outside the index.
    ScriptClassPtr ScriptClassOfNative(const TypeRecord& record) const;
    // The entry of the class or of its nearest base that has one; null at the object root.
    ScriptClassPtr ScriptClassOfNativeOrBase(const TypeRecord& record) const;
    // The native type paired with exactly this class, or null.
    const TypeRecord* NativeTypeOfClass(ScriptClassPtr klass) const;
    const NativeClassIndex& GetNativeClassIndex() const { return nativeClassIndex; }
    const NativeTypePairs& GetNativeTypePairs() const { return nativeTypePairs; }
    // Empties the index and the pairs (a load whose core assembly failed).
    void ClearNativeClassIndex();
    // Rebuilds the index and the pairs from the registered native classes and the loaded
    // core assembly; run after every assembly load.
    void RebuildNativeClassIndex();

    // ---- Class info registry -------------------------------------------------------------
    ScriptClassInfo* FindClassInfo(ScriptClassPtr klass) const;
    // Registers the info under its class unless the class has one; the registry's reference
    // is the info's own count, not a further acquire.
    void AddClassInfo(ScriptClassInfo* info);
    // With the registered info's count at 1 (only the registry holds it): erases the entry
    // and releases it, which destroys it. Any other count changes nothing.
    void ReleaseClassInfo(ScriptClassPtr klass);
    const ClassInfoRegistry& GetClassInfoRegistry() const { return classInfos; }

    // ---- Class tables --------------------------------------------------------------------
    CommonScriptClasses& CommonClasses() { return commonClasses; }
    const CommonScriptClasses& CommonClasses() const { return commonClasses; }
    // Runs the class caches' build list, then fills the common class table; a missing class
    // or method is reported by its lookup and leaves its word null.
    void BuildCommonClasses();
    // The engine's core script class record, built on first use and registered as a class
    // cache once (defined beside CoreScriptClasses).
    static const CoreScriptClasses& CoreClasses();

    ScriptAssetList& GetScriptAssets() { return scriptAssets; }
    const ScriptAssetList& GetScriptAssets() const { return scriptAssets; }

    // ---- Assembly loading ----------------------------------------------------------------
    // Loads the core assembly, then the user assemblies: 0 success, 1 a user assembly failed,
    // 2 the core assembly failed (nothing else loads then).
    int32_t LoadAssemblies();
    // The first pass: drops every wrapper, class info binding and class cache, clears the
    // image slots and loads the core assembly alone; false when it did not load.
    bool LoadCoreAssembly();
    // Loads every assembly whose bit is set; false when one of them failed.
    bool LoadSelected(const DynamicBitArray& selection);
    // The assembly of a file, or null (not readable, not an image, or refused).
    static ScriptAssemblyPtr OpenAssemblyFile(const char* path);
    // The load entry point: LoadAssemblies, the argument ignored.
    virtual int32_t LoadEntry(int32_t ignored);
    // Runs BuildCommonClasses and calls the data-path method of the core classes.
    virtual void RebuildClassCaches();

    // ---- Object operations ---------------------------------------------------------------
    // Clears the log's script trace provider and every slot that holds the script core.
    void WillDestroy() override;

    // ---- Stored fields -------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.RefArray(ScriptAssetsFieldName, scriptAssets.ids, ScriptAssetsWhat, Label76);
        visitor.StringSequence(AssemblyNamesFieldName, assemblyNames, AssemblyNamesWhat);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastNameSetVersion))
            return;
        AssemblyNames olderNames;
        visitor.StringArray(OlderAssemblyNameSetFieldName, olderNames, OlderNamesWhat);
        ConvertVersionOneNames(olderNames);
    }
    void BeforeRead();

    // The version-1 conversion of the names after the older set was read: more than one
    // name makes name 0 the core assembly and name 1 empty; then each older name not yet
    // listed is appended in ascending text order.
    void ConvertVersionOneNames(const AssemblyNames& olderNames);

    // The offset of the per-class user-data word, as the runtime answered it when the script
    // core was constructed (negative: kept outside the class record).
    static int32_t ClassUserDataOffset();

private:
    static constexpr const char* ScriptAssetsWhat = "the script asset list";
    static constexpr const char* AssemblyNamesWhat = "the assembly names";
    static constexpr const char* OlderNamesWhat = "the older assembly name set";

    ScriptAssetList scriptAssets;
    CommonScriptClasses commonClasses;
    NativeClassIndex nativeClassIndex;
    ClassInfoRegistry classInfos;
    NativeTypePairs nativeTypePairs;
    ImageList images;
    AssemblyNames assemblyNames;
};
