#pragma once
// StartupMethodManager (persistent id 300, global manager slot 19): the static script methods
// that the engine calls by itself around the integration of a scene load, without any script
// object. It stores the names that identify each method in the script runtime (assembly,
// namespace, class, method) in pooled form and four lists of method indices: lists 1 and 3
// run just before a scene's loaded objects get OnLoaded (GlobalCallbacks list 5), lists 2 and
// 4 right after (list 6), only for loads of mode 2 or 4. Each list is copied before it runs,
// so a method that reloads managers does not change the list being run.
//
// Indices come from data: every one is checked against the array it indexes, and a bad entry
// is skipped with one error naming it. A class or method the script runtime does not know is
// skipped without a message. The script bridge is reached through RuntimeServiceSlots; with
// its slots empty no method runs. Stored counts are bounded by the bytes that remain.
//
// Stored form (version 1), in stream order: assembly names and namespace names (string
// arrays), classes, methods (records), then the four method lists (u32 count, i32 indices).
// Main thread.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "objects/manager_object.h"

class LoadQueue;

struct StartupClassRecord {
    static constexpr const char* TypeName = "StartupClass";
    static constexpr int32_t Version = 0;
    // Two indices, an empty name, two values and the aligned flag.
    static constexpr uint32_t MinimumStreamSize = 24;

    int32_t assemblyIndex = 0;
    int32_t namespaceIndex = 0;
    CoreString className;
    int32_t value1 = 0;
    int32_t value2 = 0;
    uint8_t flag = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("assemblyIndex", assemblyIndex);
        visitor.Int32("namespaceIndex", namespaceIndex);
        visitor.Align();
        visitor.String("className", className);
        visitor.Align();
        visitor.Int32("value1", value1);
        visitor.Int32("value2", value2);
        visitor.Align();
        visitor.Bool("flag", flag);
        visitor.Align();
    }
};

struct StartupMethodRecord {
    static constexpr const char* TypeName = "StartupMethod";
    static constexpr int32_t Version = 0;
    // The class index, an empty name and the value.
    static constexpr uint32_t MinimumStreamSize = 12;

    int32_t classIndex = 0;
    CoreString methodName;
    int32_t value = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("classIndex", classIndex);
        visitor.String("methodName", methodName);
        visitor.Align();
        visitor.Int32("value", value);
        visitor.Align();
    }
};

class StartupMethodManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 300;
    static constexpr int32_t GlobalManagerSlot = 19;
    static constexpr int32_t ClassVersion = 1;
    static constexpr MemoryLabel ContainerLabel = LabelMemoryManager;

    template <class T>
    using Array = std::vector<T, StlAllocator<T, ContainerLabel>>;
    using IndexList = Array<int32_t>;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    StartupMethodManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

    // The manager in slot 19, or null.
    static StartupMethodManager* Get();

    // The listeners of GlobalCallbacks lists 5 and 6 (registered by the class's Initialise).
    static void OnBeforeSceneAwake(int32_t sceneHandle, LoadQueue* queue, int32_t mode);
    static void OnAfterSceneAwake(int32_t sceneHandle, LoadQueue* queue, int32_t mode);
    // Runs the methods of a copy of the list, in order.
    void InvokeMethods(const IndexList& list) const;

    Array<CoreString> assemblyNames;
    Array<CoreString> namespaceNames;
    Array<StartupClassRecord> classes;
    Array<StartupMethodRecord> methods;
    IndexList beforeAwakeFirst;   // list 1
    IndexList afterAwakeFirst;    // list 2
    IndexList beforeAwakeSecond;  // list 3
    IndexList afterAwakeSecond;   // list 4

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.StringArray("assemblyNames", assemblyNames, NamesWhat);
        visitor.StringArray("namespaceNames", namespaceNames, NamesWhat);
        visitor.Align();
        visitor.RecordArray("classes", classes, ClassesWhat);
        visitor.Align();
        visitor.RecordArray("methods", methods, MethodsWhat);
        visitor.Align();
        visitor.Int32Array("beforeAwakeFirst", beforeAwakeFirst);
        visitor.Int32Array("afterAwakeFirst", afterAwakeFirst);
        visitor.Int32Array("beforeAwakeSecond", beforeAwakeSecond);
        visitor.Int32Array("afterAwakeSecond", afterAwakeSecond);
        visitor.Align();
    }

private:
    static constexpr const char* NamesWhat = "the names of the start-up methods";
    static constexpr const char* ClassesWhat = "the classes of the start-up methods";
    static constexpr const char* MethodsWhat = "the start-up methods";

    static void InitializeClass();
    static void CleanupClass();
    static bool RunsForMode(int32_t mode) { return mode == 2 || mode == 4; }
    // The script method of an entry; null, after one error, when an index is out of range.
    void* ResolveMethod(int32_t methodIndex) const;
};
