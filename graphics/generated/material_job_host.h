#pragma once
// What the material job manager needs of the engine around it: generated materials by instance
// id, their output textures (uploads of results, read-backs for image inputs), the clock of
// time-driven materials and the generation run of one job. The generated-material classes
// provide the engine's host; tests provide their own.
//
// Threads: every operation runs on the main thread, except MaterialJobHost::Generate, which
// runs on the manager thread, and MaterialJobMaterial::PendingJobs, which any thread may read.

#include <atomic>
#include <cstdint>

class GeneratorState;
class ImageBuffer;
class MaterialJobManager;
struct GeneratorImage;

// One generated material as the manager sees it.
class MaterialJobMaterial {
public:
    virtual ~MaterialJobMaterial() = default;
    virtual int32_t InstanceId() const = 0;
    virtual const char* MaterialName() const = 0;
    // The material's own generator state: jobs are copies of it and are applied back to it.
    virtual GeneratorState& State() = 0;
    // Jobs queued for the material and not yet back on the main thread.
    virtual std::atomic<int32_t>& PendingJobs() = 0;
    // Raises the script error of a released material naming the operation.
    virtual void ThrowIfReleased(const char* operation) = 0;
    // Whether the texture is still one of the material's outputs, alive and showing content of
    // its own (a job's enabled byte: outputs without it are computed).
    virtual bool HasLiveOutput(uint32_t textureId) = 0;
    // A job was applied to the state: the material's texture properties follow its outputs.
    virtual void RefreshTextureSlots() = 0;
    // A package that read this material's image inputs runs again: the state takes up what
    // changed in the material since.
    virtual void RefreshGeneratorState() = 0;
    // The time-driven update of an animated material.
    virtual void UpdateForTime(float time) = 0;
};

enum class TextureReadback : int32_t {
    Read = 0,
    Missing = 1,                 // the id names no texture
    Unreadable = 2,              // a texture without pixels of its own to read
    UnreadableWithPixels = 3,    // a texture whose pixels cannot be read back
};

class MaterialJobHost {
public:
    virtual ~MaterialJobHost() = default;
    // The live generated material of that id, or null.
    virtual MaterialJobMaterial* ResolveMaterial(int32_t instanceId) = 0;
    // Uploads a generator result into the texture; false when the id names no texture.
    virtual bool UploadResult(uint32_t textureId, const GeneratorImage& image) = 0;
    // The texture's pixels into image, at the image's size and format, upright.
    virtual TextureReadback ReadTexture(uint32_t textureId, ImageBuffer& image) = 0;
    // The time that drives animated materials.
    virtual double CurrentTime() = 0;
    // Manager thread: one generation run of a job; the images arrive through the manager's
    // output callback. False when nothing was computed.
    virtual bool Generate(GeneratorState& job, MaterialJobManager& manager) = 0;
};
