#pragma once
// PhysicsMaterial (persistent id 134, base NamedObject): friction and bounciness of 3D
// colliders. Each material owns one SDK material that carries its values into the simulation;
// the physics manager's default material also sets the values of the SDK default material.
//
// Combine modes are stored in the SDK's numbering (0 average, 1 minimum, 2 multiply,
// 3 maximum); scripts use another, which swaps 1 and 2.
//
// Stored form: the NamedObject fields, dynamic friction, static friction, bounciness (f32),
// friction combine, bounce combine (i32). Stored values are taken without tests; only the
// bounciness is clamped on its way to the SDK. Main thread.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "objects/named_object.h"
#include "platform/physics3d/physics_sdk.h"

class PhysicsMaterial : public NamedObject {
public:
    static constexpr int32_t PersistentId = 134;
    static constexpr const char* ClassName = "PhysicMaterial";
    static constexpr const char* BouncinessField = "bounciness";
    static constexpr const char* FormerBouncinessField = "bouncyness";
    // The name suffix of a copy made for one owner, and the name of a fresh one.
    static constexpr const char* InstanceSuffix = " (Instance)";
    static constexpr const char* FreshInstanceName = "Default (Instance)";
    // Copies made for owners live under this label.
    static constexpr MemoryLabel InstanceLabel = Label50;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    PhysicsMaterial(MemoryLabel label, CreateMode mode);
    ~PhysicsMaterial() override;

    void Reset() override;
    void OnLoaded(LoadMode mode) override;

    void ApplyTo(PhysicsSdk::Material* target) const;
    void ApplyToDefault() const;
    void ReleaseSdkMaterial();
    PhysicsSdk::Material* GetSdkMaterial() const { return sdkMaterial; }

    float GetDynamicFriction() const { return dynamicFriction; }
    void SetDynamicFriction(float value);
    float GetStaticFriction() const { return staticFriction; }
    void SetStaticFriction(float value);
    float GetBounciness() const { return bounciness; }
    void SetBounciness(float value);
    // Script numbering.
    void SetFrictionCombine(int32_t scriptValue);
    void SetBounceCombine(int32_t scriptValue);
    int32_t GetFrictionCombine() const { return ToScriptCombine(frictionCombine); }
    int32_t GetBounceCombine() const { return ToScriptCombine(bounceCombine); }
    int32_t GetStoredFrictionCombine() const { return frictionCombine; }
    int32_t GetStoredBounceCombine() const { return bounceCombine; }
    int32_t GetOwnerId() const { return ownerId; }

    // The material itself when it was copied for this owner (0 without an owner), else a new
    // copy for the owner (a fresh material when none is given).
    static PhysicsMaterial* GetInstance(PhysicsMaterial* material, const NativeObject* owner);

    // The script numbering swaps minimum (1) and multiply (2); any other value is average.
    static int32_t FromScriptCombine(int32_t scriptValue);
    static int32_t ToScriptCombine(int32_t storedValue);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Float("dynamicFriction", dynamicFriction);
        visitor.Float("staticFriction", staticFriction);
        visitor.Float(BouncinessField, bounciness);
        visitor.Int32("frictionCombine", frictionCombine);
        visitor.Int32("bounceCombine", bounceCombine);
    }

private:
    bool IsDefaultMaterial() const;
    float ClampedBounciness() const;

    int32_t frictionCombine = 0;
    int32_t bounceCombine = 0;
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    float bounciness = 0.0f;
    PhysicsSdk::Material* sdkMaterial = nullptr;
    int32_t ownerId = 0;
};
