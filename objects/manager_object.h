#pragma once
// The abstract manager bases, none with fields of its own:
// - ManagerObject (id 9, base NativeObject);
// - GlobalManager (id 6, base ManagerObject): the managers of GlobalManagerTable slots 0 to 23;
// - PerSceneManager (id 3, base ManagerObject): the managers each scene brings (slots 24 to 27).

#include "objects/native_object.h"

class ManagerObject : public NativeObject {
public:
    static constexpr int32_t PersistentId = 9;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

protected:
    ManagerObject(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};

class GlobalManager : public ManagerObject {
public:
    static constexpr int32_t PersistentId = 6;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

protected:
    GlobalManager(MemoryLabel label, CreateMode mode) : ManagerObject(label, mode) {}
};

class PerSceneManager : public ManagerObject {
public:
    static constexpr int32_t PersistentId = 3;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

protected:
    PerSceneManager(MemoryLabel label, CreateMode mode) : ManagerObject(label, mode) {}
};
