#pragma once
// ParticleRenderer (persistent id 199, base Renderer, renderer kind 7): the drawing
// component beside a particle system. So far it holds the settings the simulation reads
// (the render mode, whose mesh mode makes the store keep rotation axes), the stretch and
// mesh scales, the per-axis offset and the world box the system hands it after each update;
// it stores nothing beyond the renderer base yet.
//
// Main thread.

#include <cstdint>

#include "math/aabb.h"
#include "math/vector3.h"
#include "render/renderers/renderer.h"

class ParticleRenderer : public Renderer {
public:
    static constexpr int32_t PersistentId = 199;
    static constexpr int32_t RendererKind = 7;
    enum RenderMode : uint16_t { Billboard = 0, StretchedBillboard = 1, Meshes = 4 };
    static constexpr float DefaultLengthScale = 2.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ParticleRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, RendererKind) {}

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Renderer::Fields(visitor);
    }

    // The world box of the system's particles.
    void SetBounds(const AABB& worldBox) { worldBounds = worldBox; }
    const AABB& GetBounds() const { return worldBounds; }

    uint16_t renderMode = Billboard;
    float lengthScale = DefaultLengthScale;
    float velocityScale = 0.0f;
    float meshScaleFactor = 1.0f;
    Vector3f offset{0.0f, 0.0f, 0.0f};

private:
    AABB worldBounds;
};
