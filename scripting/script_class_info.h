#pragma once
// ScriptClassInfo: the engine's record of one script class that behaviours and script assets
// are bound to: whether the class can be used (its status), the class's handlers of the 29
// fixed script methods and of every engine message, its execution order, two class traits and
// its field transfer table.
//
// Records are shared and reference counted. The script core's registry maps each class to its
// record and holds the creation reference; every asset and behaviour that uses the class holds
// one more (Acquire). When a Release leaves only the registry's reference, the registry drops
// the record; a record the registry does not hold goes with its last outside reference.
//
// Threads: the count is atomic; creation, filling and registry changes are main-thread work.

#include <atomic>
#include <cstdint>
#include <span>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "platform/script_runtime/script_runtime_api.h"

class NativeObject;
struct ScriptTransferTable;

namespace ScriptClassStatus {
constexpr int32_t Behaviour = 0;     // derives from the behaviour base class
constexpr int32_t SecondBase = 1;    // derives from the second script base class
constexpr int32_t NotComputed = -1;
constexpr int32_t NoBase = -2;       // derives from neither base class
constexpr int32_t MessageOnly3 = -3;
constexpr int32_t Abstract = -4;
constexpr int32_t MessageOnly5 = -5;
constexpr int32_t Refused = -6;      // IsGeneric or IsDelegate holds
constexpr int32_t NoClass = -7;
}  // namespace ScriptClassStatus

class ScriptClassInfo {
public:
    static constexpr int32_t FixedSlotCount = 29;

    // A slot's signature checker: the method when it fits the slot, else the empty handle
    // (after its report, which names the owner as context object).
    using SlotChecker = ScriptMethodHandle (*)(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                               const NativeObject* owner);
    // Called with the name of every method that carries the hooked attribute.
    using MethodAttributeHook = void (*)(const char* methodName);

    // Fields in order.
    std::atomic<int32_t> referenceCount{1};
    ScriptClassPtr klass = nullptr;
    // FixedSlotCount fixed slots, then one slot per engine message; empty handles where the
    // class has no fitting method.
    DynamicArray<ScriptMethodHandle> methods{Label68};
    int32_t status = ScriptClassStatus::NotComputed;
    ScriptClassPtr registryClass = nullptr;  // the registry key
    uint8_t traitA = 0;  // derives from the core record's trait-A class
    uint8_t traitB = 0;  // carries the core record's trait-B attribute
    int32_t executionOrder = 0;
    // Null until the first transfer of the class; set once, by one compare-and-swap.
    std::atomic<ScriptTransferTable*> transferTable{nullptr};

    // A record with one reference (the creator's), status not computed.
    ScriptClassInfo(ScriptClassPtr klass, int32_t executionOrder);
    ~ScriptClassInfo();
    ScriptClassInfo(const ScriptClassInfo&) = delete;
    ScriptClassInfo& operator=(const ScriptClassInfo&) = delete;

    // Statuses 0 to 2 are usable.
    static bool IsValidStatus(int32_t status) { return status >= 0 && status <= 2; }

    // ---- References ----------------------------------------------------------------------
    // Adds a reference and registers the record with the script core (an existing entry of
    // the class is kept).
    void Acquire();
    // Drops a reference: at zero the record is destroyed; with one left and the registry
    // holding this record, the registry releases it (ScriptCore::ReleaseClassInfo); with one
    // left and no registry holding it, that last reference has no holder and goes too.
    void Release();
    int32_t ReferenceCount() const { return referenceCount.load(std::memory_order_acquire); }

    // ---- Creation ------------------------------------------------------------------------
    // A new record with its status, method table, execution order and traits (label 76).
    static ScriptClassInfo* Create(ScriptClassPtr klass, const NativeObject* owner, int32_t executionOrder);
    // The registered record of the class (its execution order replaced when the given one is
    // non-zero), else Create. The flag is not used.
    static ScriptClassInfo* GetOrCreate(ScriptClassPtr klass, uint8_t flag, const NativeObject* owner,
                                        int32_t executionOrder);
    // The text explaining a status; an empty name stands as a fixed name.
    static CoreString StatusMessage(int32_t status, const char* className);
    // Replaces a fixed slot's checker and method name (start-up).
    static void SetSlot(int32_t slot, SlotChecker checker, const char* name);
    // A fixed slot's checker and method name, so that a module that replaced them at start-up
    // can put them back; null and null outside the slots.
    static void GetSlot(int32_t slot, SlotChecker& checker, const char*& name);
    static void SetMethodAttributeHook(MethodAttributeHook hook);

private:
    // Frees the transfer table, the method table and the record (label 76).
    void Destroy();
};

namespace ScriptMethod {
// True when the method returns the enumerator class (the common class table's word 2): the
// behaviour host may run it as a coroutine.
bool IsCoroutine(ScriptMethodPtr method);
// The method when it takes exactly the expected classes, each parameter being the runtime's
// root object class or a class the expected one derives from; else the empty handle after one
// error (mode 0x804, the owner as context object) naming the expected count or classes.
ScriptMethodHandle CheckParameters(const ScriptMethodHandle& method, ScriptClassPtr klass, const NativeObject* owner,
                                   std::span<const ScriptClassPtr> expected);
inline ScriptMethodHandle CheckParameters(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                          const NativeObject* owner, ScriptClassPtr first, ScriptClassPtr second)
{
    const ScriptClassPtr expected[] = {first, second};
    return CheckParameters(method, klass, owner, expected);
}
inline ScriptMethodHandle CheckParameters(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                          const NativeObject* owner, ScriptClassPtr first, ScriptClassPtr second,
                                          ScriptClassPtr third)
{
    const ScriptClassPtr expected[] = {first, second, third};
    return CheckParameters(method, klass, owner, expected);
}
inline ScriptMethodHandle CheckParameters(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                          const NativeObject* owner, ScriptClassPtr first, ScriptClassPtr second,
                                          ScriptClassPtr third, ScriptClassPtr fourth)
{
    const ScriptClassPtr expected[] = {first, second, third, fourth};
    return CheckParameters(method, klass, owner, expected);
}
}  // namespace ScriptMethod
