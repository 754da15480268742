#pragma once
// A component of Count plain float fields named f0, f1 ..., bound through the binding cache:
// the animated floats of the animation benchmarks. Id is its persistent class id, one per
// benchmark file, so that two holders never share a class.

#include <cstdint>
#include <string>
#include <vector>

#include "objects/component.h"

template <int32_t Id, uint32_t Count>
class AnimatedFloatHolder final : public Component {
public:
    static constexpr int32_t PersistentId = Id;
    static constexpr uint32_t FloatCount = Count;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    AnimatedFloatHolder(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    static const char* NameOf(uint32_t index)
    {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> list;
            for (uint32_t i = 0; i < Count; ++i)
                list.push_back("f" + std::to_string(i));
            return list;
        }();
        return names[index].c_str();
    }
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        for (uint32_t i = 0; i < Count; ++i)
            visitor.Float(NameOf(i), values[i]);
    }

    float values[Count] = {};
};
