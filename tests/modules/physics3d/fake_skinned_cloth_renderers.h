#pragma once
// A stand-in for the skinned renderers a cloth reads and writes back into, with CPU-side vertex
// buffers, and the renderer class a cloth requires on its entity: the cloth tests and the
// cloth's script-call tests share them.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/services/cloth_interface.h"
#include "core/services/module_interface_slots.h"
#include "math/vector3.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"

class Mesh;

// Skinning is the identity: each pass copies the mesh's rest positions and the given normals
// into an interleaved buffer {position, normal}, the layout the cloth writes back into.
class FakeSkinnedRenderers final : public SkinnedClothRenderers {
public:
    static constexpr uint32_t Stride = 24;
    struct Record {
        Entity* entity = nullptr;
        Mesh* mesh = nullptr;
        void* cloth = nullptr;
        std::vector<Vector3f> rest;
        std::vector<uint8_t> buffer;
        int32_t uploads = 0;
        float extents[3] = {};
    };

    Record& Add(Entity* entity, Mesh* mesh, const std::vector<Vector3f>& rest)
    {
        records.push_back(std::make_unique<Record>());
        Record& record = *records.back();
        record.entity = entity;
        record.mesh = mesh;
        record.rest = rest;
        record.buffer.assign(rest.size() * Stride, 0);
        return record;
    }
    Vector3f PositionAt(const Record& record, uint32_t vertex) const
    {
        Vector3f v;
        std::memcpy(&v, record.buffer.data() + vertex * Stride, sizeof(v));
        return v;
    }
    Vector3f NormalAt(const Record& record, uint32_t vertex) const
    {
        Vector3f v;
        std::memcpy(&v, record.buffer.data() + vertex * Stride + 12, sizeof(v));
        return v;
    }

    Renderer Find(Entity& entity) override
    {
        for (auto& record : records)
            if (record->entity == &entity)
                return record.get();
        return nullptr;
    }
    Mesh* GetMesh(Renderer renderer) override { return static_cast<Record*>(renderer)->mesh; }
    Transform* GetRoot(Renderer renderer) override { return static_cast<Record*>(renderer)->entity->GetTransform(); }
    void SetCloth(Renderer renderer, void* cloth) override { static_cast<Record*>(renderer)->cloth = cloth; }
    void* GetCloth(Renderer renderer) override { return static_cast<Record*>(renderer)->cloth; }
    void SkinForCloth(DynamicArray<Renderer>& skinned) override
    {
        for (auto& record : records) {
            if (record->cloth == nullptr)
                continue;
            for (size_t i = 0; i < record->rest.size(); ++i) {
                const Vector3f normal{0.0f, 1.0f, 0.0f};
                std::memcpy(record->buffer.data() + i * Stride, &record->rest[i], sizeof(Vector3f));
                std::memcpy(record->buffer.data() + i * Stride + 12, &normal, sizeof(Vector3f));
            }
            GetClothInterface()->OnSkinned(record->cloth, record->buffer.data(), record->buffer.data() + 12, nullptr,
                                           Stride, false);
            skinned.PushBack(record.get());
        }
    }
    void UploadClothVertices(Renderer renderer, const float*, const float* extents) override
    {
        auto* record = static_cast<Record*>(renderer);
        ++record->uploads;
        std::memcpy(record->extents, extents, sizeof(record->extents));
    }

    std::vector<std::unique_ptr<Record>> records;
};

// The class a cloth requires on its entity; the fake renderers above stand for its skinning.
class FakeSkinnedMeshRenderer : public Component {
public:
    static constexpr int32_t PersistentId = 137;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FakeSkinnedMeshRenderer(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    static void RegisterClass() { RegisterNativeClass<FakeSkinnedMeshRenderer, Component>("SkinnedMeshRenderer"); }
};
