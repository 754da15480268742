#pragma once
// Writes particle vertices in the layout of an applied stream mask: position, normal, colour,
// UV0, UV1, centre, size, rotation, velocity, lifetime, custom 1, custom 2, random, and the
// tangent last, each only when its bit is set (position always). The cursor advances past
// what it wrote. The default mask (27) has a path without per-channel tests.

#include <cstdint>
#include <cstring>

#include "modules/particles/particle_data.h"
#include "modules/particles/render/particle_render_settings.h"

// The channels of one particle beyond position, normal, colour and texture coordinates.
struct ParticleVertexExtras {
    const float* centre = nullptr;
    float cornerNumber = 0.0f;
    float size[3] = {};
    float rotation[3] = {};
    float velocity[3] = {};
    float lifetime[2] = {};
    float custom1[4] = {};
    float custom2[4] = {};
    float random[4] = {};
    float tangent[4] = {};
};

// The particle's four custom words of row 0 or 1; zeros when the row holds fewer entries than
// the index (mended: a custom stream may be shorter than the particle count).
inline void ReadCustomData(const ParticleData& data, uint32_t row, uint32_t index, float (&out)[4])
{
    const DynamicArray<Vector4f>& stream = data.customData[row];
    if (index < stream.Size()) {
        const Vector4f& value = stream[index];
        out[0] = value.x;
        out[1] = value.y;
        out[2] = value.z;
        out[3] = value.w;
    } else {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
    }
}

// trunc(value) as a 32-bit seed step; 0 for a value outside the int32 range or not a number,
// whose conversion would be undefined.
inline uint32_t TruncatedSeedStep(float value)
{
    return value > -2147483648.0f && value < 2147483648.0f ? uint32_t(int32_t(value)) : 0u;
}

struct ParticleVertexWriter {
    uint8_t* cursor;
    uint32_t mask;

    void Floats(const float* values, uint32_t n)
    {
        std::memcpy(cursor, values, 4 * size_t(n));
        cursor += 4 * size_t(n);
    }
    void Word(uint32_t value)
    {
        std::memcpy(cursor, &value, 4);
        cursor += 4;
    }
    bool Has(uint32_t bit) const { return (mask & bit) != 0; }

    void WriteDefault(const float* position, const float* normal, uint32_t color, const float* uv0)
    {
        Floats(position, 3);
        Floats(normal, 3);
        Word(color);
        Floats(uv0, 2);
    }

    void WriteCustom(const float* position, const float* normal, uint32_t color, const float* uv0, const float* uv1,
                     const ParticleVertexExtras& extras)
    {
        Floats(position, 3);
        if (Has(ParticleVertexStream::Normal))
            Floats(normal, 3);
        if (Has(ParticleVertexStream::Color))
            Word(color);
        if (Has(ParticleVertexStream::UV0))
            Floats(uv0, 2);
        if (Has(ParticleVertexStream::UV1))
            Floats(uv1, 4);
        if (Has(ParticleVertexStream::Center)) {
            Floats(extras.centre, 3);
            Floats(&extras.cornerNumber, 1);
        }
        if (Has(ParticleVertexStream::Size))
            Floats(extras.size, 3);
        if (Has(ParticleVertexStream::Rotation))
            Floats(extras.rotation, 3);
        if (Has(ParticleVertexStream::Velocity))
            Floats(extras.velocity, 3);
        if (Has(ParticleVertexStream::Lifetime))
            Floats(extras.lifetime, 2);
        if (Has(ParticleVertexStream::Custom1))
            Floats(extras.custom1, 4);
        if (Has(ParticleVertexStream::Custom2))
            Floats(extras.custom2, 4);
        if (Has(ParticleVertexStream::Random))
            Floats(extras.random, 4);
        if (Has(ParticleVertexStream::Tangent))
            Floats(extras.tangent, 4);
    }
};
