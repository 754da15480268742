#pragma once
// The engine's MaterialJobHost: generated materials and textures found by instance id in the
// object model, results uploaded into GeneratedTexture, image inputs read from a generated
// texture's readable pixels or a readable 2D texture, the run-time clock of the time manager,
// and GeneratorState::Generate as the generation run. GeneratedMaterial's class start-up
// creates the job manager over it; its clean-up destroys the manager.
//
// Threads: as MaterialJobHost says.

#include "graphics/generated/material_job_host.h"

class GeneratedMaterialHost final : public MaterialJobHost {
public:
    MaterialJobMaterial* ResolveMaterial(int32_t instanceId) override;
    bool UploadResult(uint32_t textureId, const GeneratorImage& image) override;
    TextureReadback ReadTexture(uint32_t textureId, ImageBuffer& image) override;
    double CurrentTime() override;
    bool Generate(GeneratorState& job, MaterialJobManager& manager) override;

    // The host the class start-up hands the manager (lives for the process).
    static GeneratedMaterialHost& Instance();
};
