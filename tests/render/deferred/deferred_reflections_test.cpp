// The deferred reflections on the recording device: the default reflection over the whole
// screen, each probe's box placed against the clip planes, and the composition into the
// lighting buffer.

#include "render/deferred/deferred_reflections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/materials/material.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture_settings.h"
#include "objects/instance_id_map.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/deferred/deferred_light_meshes.h"
#include "render/deferred/deferred_lights.h"
#include "render/probes/reflection_probe.h"
#include "render/probes/reflection_probe_manager.h"
#include "tests/render/deferred/deferred_pass_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Adds a reflections shader, a cube mesh and probes to the deferred fixture. The cube has one
// submesh, so a draw of buffers stands for one pass over one probe box, while full-screen steps
// show up as immediate quads.
class DeferredReflectionsTest : public DeferredPassFixture {
protected:
    void SetUp() override
    {
        DeferredPassFixture::SetUp();
        UseDeferredShader(2);
        manager = ReflectionProbeManager::Get();
        // If this fails the test body is skipped but the tear-down still runs, which is why that
        // one checks the manager for null.
        ASSERT_NE(manager, nullptr);
        AddBuiltinMesh(BuiltinLightMeshName::Cube, 1);
        AddNamedShader(StencilMarkingShaderName);
    }
    void TearDown() override
    {
        // The manager may still hold the cube texture that a test made its default reflection, so
        // it is taken out before the base tears down.
        if (manager != nullptr)
            manager->SetDefaultReflection(nullptr, 1.0f);
        DeferredPassFixture::TearDown();
    }

    // The shader is returned so that a test can look up the material made for it. Without this
    // call the reflections slot keeps what the base set-up gave it.
    Shader* UseReflectionsShader(int32_t passes)
    {
        Shader* shader = StoredShader(std::vector<int32_t>(size_t(passes), 0), "Deferred reflections test");
        BuiltinShaderSlot* slot = builtins->GetSlot(DeferredShaderSlot::Reflections);
        slot->shader.instanceId = shader->GetInstanceId();
        slot->mode = 1;
        return shader;
    }

    // The material the pass made for the shader, or null.
    static Material* MaterialOf(const Shader& shader)
    {
        // Walks the table of live objects and takes the first material whose shader is this very
        // object, compared by address and not by name.
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            if (object->IsDerivedFrom(Material::typeRecord) && static_cast<Material*>(object)->GetShader() == &shader)
                return static_cast<Material*>(object);
        return nullptr;
    }

    // An enabled probe on an active entity, in the manager's list.
    ReflectionProbe* AddProbe(const Vector3f& position, const Vector3f& boxSize, int16_t importance = 1)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        auto* probe = Produce<ReflectionProbe>();
        probe->Reset();
        probe->boxSize = boxSize;
        probe->SetImportance(importance);
        entity->AddComponentInternal(probe);
        // This comes last, when the entity is active, the transform is placed and the probe has
        // its box and importance.
        probe->UpdateManagerState();
        return probe;
    }

    // Hides the base method of the same name, which is therefore called by its qualified name; the
    // leftover items are dropped, as no test here looks at them.
    void Render()
    {
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        DeferredPassFixture::Render(leftovers);
    }

    ReflectionProbeManager* manager = nullptr;
};

TEST_F(DeferredReflectionsTest, TheDefaultReflectionCoversTheScreenUnlessItIsTheFallback)
{
    UseReflectionsShader(2);
    size_t before = device->calls.size();
    Render();
    // The lighting composition and the reflections composition; no default reflection.
    EXPECT_EQ(Count("ImmediateBegin", before), 2u);
    // The targets of the first render are given back before the second one, which has its own call
    // count.
    camera->GetPassState().ReleaseTargets();

    auto* cube = Produce<RenderTexture>();
    cube->SetDimension(int32_t(TextureDimension::Cube));
    manager->SetDefaultReflection(cube, 1.0f);
    before = device->calls.size();
    Render();
    // The third quad is the default reflection, drawn beside the two compositions.
    EXPECT_EQ(Count("ImmediateBegin", before), 3u);
    EXPECT_EQ(Count("DrawBuffers", before), 0u) << "no probe boxes";
}

TEST_F(DeferredReflectionsTest, ProbeBoxesArePlacedAgainstTheClipPlanes)
{
    UseReflectionsShader(2);
    const std::string volumeState = "{enabled 1 read 255 write 16 front (compare 8 fail 0 depthfail 5 pass 0)";
    struct Case {
        const char* name;
        Vector3f position;  // the camera looks down -z from the origin, near 0.3, far 1000
        Vector3f boxSize;
        size_t quads;  // beside the two compositions
        size_t cubeDraws;
        bool volume;
        std::vector<std::string> references;
        const char* raster;
    };
    // Blend distance aside, the first box covers depths from -1000 to 2000 and so takes in both
    // planes; it becomes a quad without a stencil reference of 128 or more. The second covers -2
    // to 8 and draws its cube once. The third covers 45 to 55 and draws it twice, with one
    // reference for each pass.
    const Case cases[] = {
        {"spanning both planes", {0, 0, -500}, {3000, 3000, 3000}, 1, 0, false, {}, nullptr},
        {"across the near plane", {0, 0, -3}, {10, 10, 10}, 0, 1, false, {"128"},
         "{cull 1 bias 0 slope 0} {write 0 compare 5}"},
        {"between the planes", {0, 0, -50}, {10, 10, 10}, 0, 2, true, {"192", "144"},
         "{cull 2 bias 0 slope 0} {write 0 compare 4}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ReflectionProbe* probe = AddProbe(test.position, test.boxSize);
        const size_t before = device->calls.size();
        Render();
        // The 2 stands for the lighting composition and the reflections composition, which are
        // drawn in each case.
        EXPECT_EQ(Count("ImmediateBegin", before), test.quads + 2);
        EXPECT_EQ(Count("DrawBuffers", before), test.cubeDraws);
        bool volume = false;
        for (const std::string& call : CallsNamed("CreateStencilState", before))
            volume = volume || call.find(volumeState) != std::string::npos;
        EXPECT_EQ(volume, test.volume);
        std::vector<std::string> references;
        // Lower references are filtered out, so the full-screen case compares equal to an empty
        // list.
        for (const std::string& reference : StencilReferences(before))
            if (std::stoi(reference) >= 0x80)
                references.push_back(reference);
        EXPECT_EQ(references, test.references);
        // The full-screen case draws no box, so it has no box states to compare.
        if (test.raster != nullptr) {
            // The states made last are taken as those of the probe box, so a pass that creates
            // states after it would change what is compared here.
            const std::vector<std::string> rasters = CallsNamed("CreateRasterState", before);
            const std::vector<std::string> depths = CallsNamed("CreateDepthState", before);
            ASSERT_FALSE(rasters.empty());
            ASSERT_FALSE(depths.empty());
            const std::string raster = rasters.back().substr(rasters.back().find('{'));
            const std::string depth = depths.back().substr(depths.back().find('{'));
            EXPECT_EQ(raster.substr(0, raster.find('}') + 1) + " " + depth.substr(0, depth.find('}') + 1), test.raster);
        }
        // The probe goes away before the next case, which would otherwise draw this box as well
        // and change the counts.
        NativeObject::Destroy(probe);
        camera->GetPassState().ReleaseTargets();
    }
}

// The composition into a byte lighting buffer multiplies, as the lights do: destination colour by
// zero in the engine's factor codes (code 2 is the source colour here, which would square the
// reflections over the light).
TEST_F(DeferredReflectionsTest, TheCompositionMultipliesIntoAByteLightingBufferInTheEnginesFactorCodes)
{
    const Shader* shader = UseReflectionsShader(2);
    AddProbe({0, 0, -5}, {4, 4, 4});
    Render();
    // The material can be looked up only after a render, since the pass makes it; the blend
    // factors are stored in it as floats, hence the casts of the codes.
    Material* material = MaterialOf(*shader);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetFloat(ShaderPropertyNameToID(DeferredReflectionName::BlendSource)),
              float(BlendFactorCode::DestinationColor));
    EXPECT_EQ(material->GetFloat(ShaderPropertyNameToID(DeferredReflectionName::BlendDestination)),
              float(BlendFactorCode::Zero));
    camera->GetPassState().ReleaseTargets();
}

TEST_F(DeferredReflectionsTest, WithoutABufferFormatAWarningNamesItAndNothingIsComposed)
{
    UseReflectionsShader(2);
    GraphicsCaps& caps = GetGraphicsCaps();
    // Turns off the whole format table through the live capabilities; the base fixture restores
    // its saved copy in the tear-down.
    for (uint8_t& supported : caps.renderTextures.supportsFormat)
        supported = 0;
    ReportCapture reports;
    const size_t before = device->calls.size();
    Render();
    EXPECT_EQ(reports.CountContaining({"reflections buffer", "format 0"}), 1u);
    // A render with a usable format draws two quads, as the first test shows, so the one that
    // falls away is the reflections composition.
    EXPECT_EQ(Count("ImmediateBegin", before), 1u) << "the lighting composition only";
}

}  // namespace
