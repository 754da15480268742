#pragma once
// ShaderStateDescription: the fixed-function state of a normal pass in a stored shader
// description: the blend state of eight colour targets, depth, culling, depth bias, three
// stencil blocks, a few carried values, the pass name and its tags. Every value is a
// ShaderStateValue: a fixed number, or the name of the material property that supplies it when
// the pass state is built. The codes (blend factors and operations, compare functions, stencil
// operations, cull modes) are the content pipeline's; these records only carry them.
//
// Version 2. Data stored at version 1 had one blend state at the state level instead of eight
// targets: read by name it lands in target 0 and separateBlendTargets becomes 0.

#include <cstdint>

#include "core/containers/core_string.h"
#include "graphics/shaders/serialized_property_name.h"
#include "graphics/shaders/shader_tag_map.h"

// The device-state codes of the defaults: the blend factor "one", all four colour channels, and
// "off", against which depthWrite and alphaToMask are compared.
namespace ShaderStateCode {
constexpr float FactorOne = 1.0f;
constexpr float WriteAllChannels = 15.0f;
constexpr float Off = 0.0f;
}  // namespace ShaderStateCode

struct ShaderStateValue {
    static constexpr const char* TypeName = "ShaderStateValue";
    static constexpr uint32_t MinimumStreamSize = 8;
    float value = 0;
    ShaderPropertyId property = NoShaderPropertyId;

    bool operator==(const ShaderStateValue&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("value", value, 4);
        visitor.Value("property", property, FieldList::ValueForm<SerializedPropertyName>{});
    }
};

struct BlendTargetDescription {
    static constexpr const char* TypeName = "BlendTargetDescription";
    static constexpr uint32_t MinimumStreamSize = 7 * ShaderStateValue::MinimumStreamSize;
    ShaderStateValue srcColorFactor{ShaderStateCode::FactorOne};
    ShaderStateValue dstColorFactor;
    ShaderStateValue srcAlphaFactor{ShaderStateCode::FactorOne};
    ShaderStateValue dstAlphaFactor;
    ShaderStateValue colorBlendOp;
    ShaderStateValue alphaBlendOp;
    ShaderStateValue writeMask{ShaderStateCode::WriteAllChannels};

    bool operator==(const BlendTargetDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("srcColorFactor", srcColorFactor);
        visitor.Record("dstColorFactor", dstColorFactor);
        visitor.Record("srcAlphaFactor", srcAlphaFactor);
        visitor.Record("dstAlphaFactor", dstAlphaFactor);
        visitor.Record("colorBlendOp", colorBlendOp);
        visitor.Record("alphaBlendOp", alphaBlendOp);
        visitor.Record("writeMask", writeMask);
    }
};

struct StencilOpDescription {
    static constexpr const char* TypeName = "StencilOpDescription";
    static constexpr uint32_t MinimumStreamSize = 4 * ShaderStateValue::MinimumStreamSize;
    ShaderStateValue op1;
    ShaderStateValue op2;
    ShaderStateValue op3;
    ShaderStateValue compare;

    bool operator==(const StencilOpDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("op1", op1);
        visitor.Record("op2", op2);
        visitor.Record("op3", op3);
        visitor.Record("compare", compare);
    }
};

struct ShaderStateVector {
    static constexpr const char* TypeName = "ShaderStateVector";
    static constexpr uint32_t MinimumStreamSize = 4 * ShaderStateValue::MinimumStreamSize + 4;
    ShaderStateValue x;
    ShaderStateValue y;
    ShaderStateValue z;
    ShaderStateValue w;
    ShaderPropertyId property = NoShaderPropertyId;

    bool operator==(const ShaderStateVector&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("x", x);
        visitor.Record("y", y);
        visitor.Record("z", z);
        visitor.Record("w", w);
        visitor.Value("property", property, FieldList::ValueForm<SerializedPropertyName>{});
    }
};

struct ShaderStateDescription {
    static constexpr const char* TypeName = "ShaderStateDescription";
    static constexpr int32_t Version = 2;
    static constexpr int32_t SingleBlendStateVersion = 1;
    static constexpr int32_t BlendTargetCount = 8;
    static constexpr const char* BlendTargetNames[BlendTargetCount] = {
        "blendTarget0", "blendTarget1", "blendTarget2", "blendTarget3",
        "blendTarget4", "blendTarget5", "blendTarget6", "blendTarget7"};
    // The name, the targets, the flag byte aligned, 24 single values (6 + three stencil blocks +
    // 3 + 3), the vector, two integers, the tag count, an integer and the flag byte aligned.
    static constexpr uint32_t MinimumStreamSize = 4 + BlendTargetCount * BlendTargetDescription::MinimumStreamSize +
                                                  4 + 24 * ShaderStateValue::MinimumStreamSize +
                                                  ShaderStateVector::MinimumStreamSize + 8 + 4 + 4 + 4;

    CoreString name;
    BlendTargetDescription blendTargets[BlendTargetCount];
    uint8_t separateBlendTargets = 0;
    ShaderStateValue depthCompare;
    ShaderStateValue depthWrite;
    ShaderStateValue cullMode;
    ShaderStateValue depthBiasFactor;
    ShaderStateValue depthBiasUnits;
    ShaderStateValue alphaToMask;
    StencilOpDescription stencilOps;
    StencilOpDescription stencilOpsFace1;
    StencilOpDescription stencilOpsFace2;
    ShaderStateValue stencilMask1;
    ShaderStateValue stencilMask2;
    ShaderStateValue stencilValue;
    ShaderStateValue extraValue1;
    ShaderStateValue extraValue2;
    ShaderStateValue extraValue3;
    ShaderStateVector extraVector;
    int32_t extraInt1 = -1;
    int32_t stageSetValue = -1;
    ShaderTagMap tags;
    int32_t extraInt2 = 0;
    uint8_t forcePassTypeTag = 0;

    bool operator==(const ShaderStateDescription&) const = default;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        for (int32_t target = 0; target < BlendTargetCount; ++target)
            visitor.Record(BlendTargetNames[target], blendTargets[target]);
        visitor.Bool("separateBlendTargets", separateBlendTargets, 1);
        visitor.Align();
        visitor.Record("depthCompare", depthCompare);
        visitor.Record("depthWrite", depthWrite);
        visitor.Record("cullMode", cullMode);
        visitor.Record("depthBiasFactor", depthBiasFactor);
        visitor.Record("depthBiasUnits", depthBiasUnits);
        visitor.Record("alphaToMask", alphaToMask);
        visitor.Record("stencilOps", stencilOps);
        visitor.Record("stencilOpsFace1", stencilOpsFace1);
        visitor.Record("stencilOpsFace2", stencilOpsFace2);
        visitor.Record("stencilMask1", stencilMask1);
        visitor.Record("stencilMask2", stencilMask2);
        visitor.Record("stencilValue", stencilValue);
        visitor.Record("extraValue1", extraValue1);
        visitor.Record("extraValue2", extraValue2);
        visitor.Record("extraValue3", extraValue3);
        visitor.Record("extraVector", extraVector);
        visitor.Int32("extraInt1", extraInt1, 4);
        visitor.Int32("stageSetValue", stageSetValue, 4);
        visitor.Record("tags", tags);
        visitor.Int32("extraInt2", extraInt2, 4);
        visitor.Bool("forcePassTypeTag", forcePassTypeTag, 1);
        visitor.Align();
    }

    // Version 1 kept one blend state at the state level, under target 0's field names.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionEquals(SingleBlendStateVersion))
            return;
        blendTargets[0].Fields(visitor);
        separateBlendTargets = 0;
    }
};
