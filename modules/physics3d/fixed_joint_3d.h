#pragma once
// FixedJoint3D (persistent id 138, base Joint3D): locks its body to the connected body (or the
// world) where they stand at creation. Stored form: the Component fields, the connected body and
// the joint's tail; the anchors and axis keep their construction values.

#include "modules/physics3d/joint_3d.h"

class FixedJoint3D : public Joint3D {
public:
    static constexpr int32_t PersistentId = 138;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    using Joint3D::Joint3D;

    void Reset() override;
    void Create() override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        HeadFields(visitor, false, false);
        TailFields(visitor);
    }
};
