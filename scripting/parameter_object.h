#pragma once
// ParameterObject (persistent id 1103, base NamedObject): an engine object of six scalar
// settings, one integer and five floats (first to fifth), that scripts read and write
// directly. A float setter writes only a value that differs from the stored one, compared as
// numbers: 0 and -0 count as equal (the stored sign stays) and a NaN is always written. Not
// stored. Main thread.

#include <cstdint>

#include "objects/named_object.h"

class ParameterObject : public NamedObject {
public:
    static constexpr int32_t PersistentId = 1103;
    static constexpr int32_t FloatCount = 5;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ParameterObject(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    int32_t GetIntSetting() const { return intSetting; }
    void SetIntSetting(int32_t value) { intSetting = value; }
    // index 0 to FloatCount - 1.
    float GetFloat(int32_t index) const { return floats[index]; }
    void SetFloat(int32_t index, float value)
    {
        if (floats[index] != value)
            floats[index] = value;
    }

private:
    int32_t intSetting = 0;
    float floats[FloatCount] = {};
};
