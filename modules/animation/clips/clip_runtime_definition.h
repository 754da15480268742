#pragma once
// ClipRuntimeDefinition: a clip prepared for the animation controller, one blob of plain
// records linked by offset pointers (serialize/blob/), stored in the clip's BlobArena and
// released only with the whole arena. Nothing here computes its content: it arrives with the
// clip's file, or is the default record a transfer makes when the clip has none.
//
// Stored form (version 2), fields in order: the humanoid pose, four transforms, the average
// velocity (x, y, z), the clip data (the record in full; a null pointer first gets a zeroed
// record), start and stop time and four parameters (f32), the humanoid curve index table (a
// fixed array of 155), the value pairs, the extra values, eleven one-byte flags, alignment to
// 4. Read by name from version 1 or older, runtimeFlag1 takes the value of runtimeFlag2 (the
// older layout kept that meaning in the third flag).

#include <cstdint>

#include "modules/animation/clips/clip_definition_elements.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

namespace ClipRuntimeField {
inline constexpr const char* Descriptors = "descriptors";
inline constexpr const char* Streamed = "streamed";
inline constexpr const char* Dense = "dense";
inline constexpr const char* Constant = "constant";
inline constexpr const char* ValueLayout = "valueLayout";
inline constexpr const char* FlagNames[11] = {"runtimeFlag0", "runtimeFlag1", "runtimeFlag2", "runtimeFlag3",
                                              "runtimeFlag4", "runtimeFlag5", "runtimeFlag6", "runtimeFlag7",
                                              "runtimeFlag8", "runtimeFlag9", "runtimeFlag10"};
}  // namespace ClipRuntimeField

struct ClipRuntimeDefinition;
struct ClipSampleCache;
struct ClipSampleBuffer;

struct ValueSetLayout {
    BlobArray<ValueDescriptor> descriptors;

    static constexpr const char* TypeName = "ValueSetLayout";
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ClipRuntimeField::Descriptors, descriptors, "the value descriptors of a clip");
    }
};

struct ClipData {
    StreamedClipPart streamed;
    DenseClipPart dense;
    ConstantClipPart constant;
    OffsetPtr<ValueSetLayout> valueLayout;

    static constexpr const char* TypeName = "ClipData";
    static constexpr uint32_t MinimumStreamSize = StreamedClipPart::MinimumStreamSize +
                                                  DenseClipPart::MinimumStreamSize +
                                                  ConstantClipPart::MinimumStreamSize + ValueSetLayout::MinimumStreamSize;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(ClipRuntimeField::Streamed, streamed);
        visitor.Record(ClipRuntimeField::Dense, dense);
        visitor.Record(ClipRuntimeField::Constant, constant);
        BlobFields::Record(visitor, ClipRuntimeField::ValueLayout, valueLayout);
    }

    // Sampling (modules/animation/runtime/clip_sampling.cpp). Every curve at time, into the
    // buffer: the streamed values, then the dense, then the cache's count of constants. Data read from outside must have passed Validate first.
    static void Sample(const ClipData& data, float time, ClipSampleCache& cache, ClipSampleBuffer& buffer);
    static uint32_t CurveCount(const ClipRuntimeDefinition& definition);
    // Whether the sampling walk can trust the data: streamed frames tile the words exactly,
    // each key's curve is below the streamed count, frame times ascend and the last frame's
    // time is +infinity (no sampling time reaches it); dense frames exist when there are dense
    // curves and the samples hold them all. A failure is reported once naming owner and the
    // field.
    static bool Validate(const ClipData& data, const char* owner);
};

// The stop time of a clip that says nothing else (a default blob, a clip without keys).
inline constexpr float ClipDefaultStopTime = 1.0f;

struct alignas(16) ClipRuntimeDefinition {
    static constexpr uint32_t FlagCount = 11;

    HumanoidPose humanoidPose;
    TrsTransform transform0;
    TrsTransform transform1;
    TrsTransform transform2;
    TrsTransform transform3;
    BlobFields::Float3Slot averageVelocity;
    OffsetPtr<ClipData> clipData;
    float startTime = 0.0f;
    float stopTime = ClipDefaultStopTime;
    float parameterA = 0.0f;
    float parameterB = 0.0f;
    float parameterC = 0.0f;
    float parameterD = 0.0f;
    HumanCurveIndexTable humanoidCurveIndex;
    BlobArray<ClipValuePair> valuePairs;
    BlobArray<float> extraValues;
    uint8_t runtimeFlags[FlagCount] = {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};

    static constexpr const char* TypeName = "ClipRuntimeDefinition";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = HumanoidPose::MinimumStreamSize + 4 * TrsTransform::MinimumStreamSize +
                                                  12 + ClipData::MinimumStreamSize + 6 * 4 +
                                                  HumanCurveIndexTable::MinimumStreamSize + 4 + 4 + 12;

    // The defaults, with the humanoid pose initialised.
    ClipRuntimeDefinition() { HumanoidPose::Init(humanoidPose); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("humanoidPose", humanoidPose);
        visitor.Record("transform0", transform0);
        visitor.Record("transform1", transform1);
        visitor.Record("transform2", transform2);
        visitor.Record("transform3", transform3);
        visitor.Record("averageVelocity", averageVelocity);
        BlobFields::Record(visitor, "clipData", clipData);
        visitor.Float("startTime", startTime);
        visitor.Float("stopTime", stopTime);
        visitor.Float("parameterA", parameterA);
        visitor.Float("parameterB", parameterB);
        visitor.Float("parameterC", parameterC);
        visitor.Float("parameterD", parameterD);
        visitor.Record("humanoidCurveIndex", humanoidCurveIndex);
        BlobFields::Array(visitor, "valuePairs", valuePairs, "the value pairs of a clip");
        BlobFields::Array(visitor, "extraValues", extraValues, "the extra values of a clip");
        for (uint32_t index = 0; index < FlagCount; ++index)
            visitor.Bool(ClipRuntimeField::FlagNames[index], runtimeFlags[index]);
        visitor.Align();
    }

    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(1))
            runtimeFlags[1] = runtimeFlags[2];
    }
};
