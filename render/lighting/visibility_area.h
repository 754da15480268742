#pragma once
// VisibilityArea (persistent id 192, base Component): a box (size and centre) with one flag,
// authored in scenes and kept for the baking step; the running program only transfers it.
//
// Stored form (version 2): the Component part, size, center, volumeFlag, aligned to four bytes.
// Defaults: size (1, 1, 1), centre 0, flag set. Main thread.

#include <cstdint>

#include "math/vector3.h"
#include "objects/component.h"

class VisibilityArea : public Component {
public:
    static constexpr int32_t PersistentId = 192;
    static constexpr int32_t ClassVersion = 2;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    VisibilityArea(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    void Reset() override;

    const Vector3f& GetSize() const { return size; }
    void SetSize(const Vector3f& value) { size = value; }
    const Vector3f& GetCenter() const { return center; }
    void SetCenter(const Vector3f& value) { center = value; }
    bool GetVolumeFlag() const { return volumeFlag != 0; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Component::Fields(visitor);
        visitor.Record("size", size);
        visitor.Record("center", center);
        visitor.Bool("volumeFlag", volumeFlag);
        visitor.Align();
    }

private:
    Vector3f size{1.0f, 1.0f, 1.0f};
    Vector3f center{0.0f, 0.0f, 0.0f};
    uint8_t volumeFlag = 1;
};
