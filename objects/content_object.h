#pragma once
// ContentObject (persistent id 18, abstract, base NativeObject): the base of the scene and
// asset content, Entity (1), Component (2) and NamedObject (130). No fields of its own.

#include "objects/native_object.h"

class ContentObject : public NativeObject {
public:
    static constexpr int32_t PersistentId = 18;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

protected:
    ContentObject(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};
