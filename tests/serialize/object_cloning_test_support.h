#pragma once
// The object-cloning fixture: the transform scene fixture with this library's class transfers
// registered, and test classes whose own entry points carry a value and object references
// through the data pass and record the flags and calls that reach them.

#include <cstdint>
#include <vector>

#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/serialize/object_transfer_test_support.h"

// What reached the entry points of the test classes, in order.
struct CloneCall {
    int32_t instanceId;
    const char* entryPoint;  // "write", "read", "remap" or "loaded"
    uint32_t value;          // the run's flags, or the OnLoaded mode
};
inline std::vector<CloneCall>& CloneCalls()
{
    static std::vector<CloneCall> calls;
    return calls;
}

// Carries `value` and two references (stored as instance ids) through its entry points.
template <class Base>
class CarrierOf : public Base {
public:
    using Base::Base;

    void TransferWrite(StreamWriteTransfer& context) override
    {
        CloneCalls().push_back({this->GetInstanceId(), "write", context.Flags()});
        for (const int32_t field : {value, first.instanceId, second.instanceId})
            context.Write32(uint32_t(field));
    }
    void TransferRead(StreamReadTransfer& context) override
    {
        CloneCalls().push_back({this->GetInstanceId(), "read", context.Flags()});
        for (int32_t* field : {&value, &first.instanceId, &second.instanceId}) {
            uint32_t word = 0;
            context.Read32(word);
            *field = int32_t(word);
        }
    }
    void TransferRemap(RemapTransfer& context) override
    {
        CloneCalls().push_back({this->GetInstanceId(), "remap", context.Flags()});
        context.TransferObjectRef(first);
        context.TransferObjectRef(second);
    }
    void OnLoaded(LoadMode mode) override
    {
        CloneCalls().push_back({this->GetInstanceId(), "loaded", uint32_t(mode)});
        Base::OnLoaded(mode);
    }

    int32_t value = 0;
    ObjectRef first;
    ObjectRef second;
};

class Carrier : public CarrierOf<Component> {
public:
    static constexpr int32_t PersistentId = 340;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Component::typeRecord, "Carrier", PersistentId, &ConstructObject<Carrier>,
                               sizeof(Carrier));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Carrier(MemoryLabel label, CreateMode mode) : CarrierOf<Component>(label, mode) {}

    // Whether the entity and its (root) transform had been awakened when this component was.
    void OnLoaded(LoadMode mode) override
    {
        Entity* owner = GetEntity();
        entityAwakeFirst = owner != nullptr && owner->IsInActiveList();
        transformAwakeFirst =
            owner != nullptr && owner->GetTransform() != nullptr && owner->GetTransform()->IsInSceneList();
        CarrierOf<Component>::OnLoaded(mode);
    }
    bool entityAwakeFirst = false;
    bool transformAwakeFirst = false;
};

// An object that is neither an entity nor a component.
class LooseCarrier : public CarrierOf<NativeObject> {
public:
    static constexpr int32_t PersistentId = 341;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "LooseCarrier", PersistentId,
                       &ConstructObject<LooseCarrier>, 0, 0, sizeof(LooseCarrier));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    LooseCarrier(MemoryLabel label, CreateMode mode) : CarrierOf<NativeObject>(label, mode) {}
};

// A transform of a derived class: its own entry points, like any class derived from Transform.
class CarrierTransform : public CarrierOf<Transform> {
public:
    static constexpr int32_t PersistentId = 342;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Transform::typeRecord, "CarrierTransform", PersistentId,
                               &ConstructObject<CarrierTransform>, sizeof(CarrierTransform));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    CarrierTransform(MemoryLabel label, CreateMode mode) : CarrierOf<Transform>(label, mode) {}
};

// A component whose factory answers null while `refuse` is set, as a failing factory does.
class Refusing : public Component {
public:
    static constexpr int32_t PersistentId = 343;
    static inline TypeRecord typeRecord{};
    static inline bool refuse = false;
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Component::typeRecord, "Refusing", PersistentId, &Produce,
                               sizeof(Refusing));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Refusing(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

private:
    static NativeObject* Produce(MemoryLabel label, CreateMode mode)
    {
        return refuse ? nullptr : ConstructObject<Refusing>(label, mode);
    }
};

class ObjectCloningTest : public WithClassTransfers<TransformTest> {
protected:
    void SetUp() override
    {
        CloneCalls().clear();
        Refusing::refuse = false;
        WithClassTransfers::SetUp();
    }
    void RegisterMoreClasses() override
    {
        Carrier::RegisterClass();
        LooseCarrier::RegisterClass();
        CarrierTransform::RegisterClass();
        Refusing::RegisterClass();
    }

    // The number of registered objects.
    static uint32_t ObjectCount()
    {
        DynamicArray<int32_t> ids(LabelTempArray);
        FindObjectIdsOfType(NativeObject::typeRecord, ids, false);
        return ids.Size();
    }
    // The calls of one entry point that reached the object.
    static std::vector<uint32_t> CallsOf(const NativeObject* object, const char* entryPoint)
    {
        std::vector<uint32_t> values;
        for (const CloneCall& call : CloneCalls()) {
            if (call.instanceId == object->GetInstanceId() && std::string(call.entryPoint) == entryPoint)
                values.push_back(call.value);
        }
        return values;
    }
    template <class T>
    static T* ComponentOf(const Transform* transform)
    {
        return static_cast<T*>(transform->GetEntity()->QueryComponentByTypeRange(T::typeRecord));
    }
};
