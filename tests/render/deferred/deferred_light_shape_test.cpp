// The deferred lights drawn as their volumes: the built-in light meshes, the stencil volume that
// marks a light's pixels first, and the quads that stand in when a volume cannot be drawn.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/deferred/deferred_light_meshes.h"
#include "render/deferred/deferred_lights.h"
#include "tests/render/deferred/deferred_pass_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// The three meshes have one, two and three submeshes, and a submesh is one draw, so the number of
// draws tells which mesh a light used. The cube is left out, which the last test relies on, and so
// is the stencil marking shader, which a test adds when it needs it.
class DeferredLightShapeTest : public DeferredPassFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it makes the built-in shader settings whose slot the next call
        // fills.
        DeferredPassFixture::SetUp();
        UseDeferredShader(2);
        AddBuiltinMesh(BuiltinLightMeshName::Sphere, 1);
        AddBuiltinMesh(BuiltinLightMeshName::CoarseSphere, 2);
        AddBuiltinMesh(BuiltinLightMeshName::Cone, 3);
    }
};

TEST_F(DeferredLightShapeTest, LocalLightsDrawTheirVolumesAndMarkThemInTheStencilFirst)
{
    AddNamedShader(StencilMarkingShaderName);
    const std::string volumeState = "{enabled 1 read 255 write 16 front (compare 8 fail 0 depthfail 5 pass 0)";
    struct Case {
        const char* name;
        int32_t type;
        int32_t lightmapState;
        Vector3f position;  // the camera looks down -z from the origin
        float range;
        float rectSize;
        uint8_t crossesNear;
        std::vector<std::string> references;
        // The count is submeshes times passes: a marked spot draws the cone's 3 submeshes twice,
        // which gives 6, while the unmarked baked-and-realtime point draws the sphere once.
        int32_t meshDraws;  // submeshes drawn: 1 sphere, 2 coarse sphere, 3 cone, per pass
        int32_t quads;
        bool volume;
        const char* raster;  // the lighting pass's cull and depth test
    };
    // At distance 5 a range of 2 leaves the camera outside the light, at distance 1 it is inside.
    // Outside, a realtime light takes two stencil references and two passes; inside, one reference
    // and one pass with other cull and depth settings. When the volume also crosses the near plane
    // a quad replaces it, as for a directional light.
    const Case cases[] = {
        {"point outside", int32_t(LightType::Point), 0, {0, 0, -5}, 2, 0.5f, 0, {"192", "144"}, 2, 0, true,
         "{cull 2 bias 0 slope 0} {write 0 compare 4}"},
        {"small point outside", int32_t(LightType::Point), 0, {0, 0, -5}, 2, 0.1f, 0, {"192", "144"}, 4, 0, true,
         "{cull 2 bias 0 slope 0} {write 0 compare 4}"},
        {"spot outside", int32_t(LightType::Spot), 0, {0, 0, -5}, 2, 0.5f, 0, {"192", "144"}, 6, 0, true,
         "{cull 2 bias 0 slope 0} {write 0 compare 4}"},
        // Only a realtime light marks a volume.
        {"baked-and-realtime point", int32_t(LightType::Point), 1, {0, 0, -5}, 2, 0.5f, 0, {"192"}, 1, 0, false,
         "{cull 2 bias 0 slope 0} {write 0 compare 4}"},
        {"point holding the camera", int32_t(LightType::Point), 0, {0, 0, -1}, 2, 0.5f, 0, {"128"}, 1, 0, false,
         "{cull 1 bias 0 slope 0} {write 0 compare 5}"},
        {"point holding the camera across the near plane", int32_t(LightType::Point), 0, {0, 0, -1}, 2, 0.5f, 1,
         {"128"}, 0, 1, false, "{cull 0 bias 0 slope 0} {write 0 compare 8}"},
        {"directional", int32_t(LightType::Directional), 0, {0, 0, -5}, 2, 0.5f, 0, {"128"}, 0, 1, false,
         "{cull 0 bias 0 slope 0} {write 0 compare 8}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The list is emptied so that index 0 below is the light this case adds.
        prepared->visibleLights.Clear();
        AddPointLight(test.position, test.range);
        ActiveLight& light = prepared->visibleLights[0];
        light.type = test.type;
        // The light is added as a point light, so its type is changed both in the list entry and
        // in the shared data.
        light.sharedData->type = test.type;
        light.sharedData->range = test.range;
        light.lightmapState = test.lightmapState;
        light.crossesNear = test.crossesNear;
        // Only this size separates the first two cases: 0.5 draws the sphere, 0.1 the coarse
        // sphere.
        light.screenRect[0] = Rectf(0.25f, 0.25f, test.rectSize, test.rectSize);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        // Every call from the first light state on belongs to the light pass.
        size_t lightsFrom = before;
        for (size_t index = before; index < device->calls.size(); ++index)
            if (std::string(device->calls[index].name) == "SetStencilState" &&
                device->calls[index].arguments.find(", 0)") == std::string::npos) {
                lightsFrom = index;
                break;
            }
        std::vector<std::string> references;
        // References below 128 are left out of the comparison; 128, 144 and 192 pass the filter.
        for (const std::string& reference : StencilReferences(lightsFrom))
            if (std::stoi(reference) >= 0x80)
                references.push_back(reference);
        EXPECT_EQ(references, test.references);
        bool volume = false;
        // The search starts at the beginning of the render, because a state is created before it
        // is set.
        for (const std::string& call : CallsNamed("CreateStencilState", before))
            volume = volume || call.find(volumeState) != std::string::npos;
        EXPECT_EQ(volume, test.volume);
        // Count matches the beginning of a call's name, so a device call whose name merely starts
        // with this one would be counted too.
        EXPECT_EQ(int32_t(Count("DrawBuffers", lightsFrom)), test.meshDraws);
        // The composition draws the last quad.
        EXPECT_EQ(int32_t(Count("ImmediateBegin", lightsFrom)), test.quads + 1);
        // The lighting pass makes its raster and depth states last.
        const std::vector<std::string> rasters = CallsNamed("CreateRasterState", before);
        const std::vector<std::string> depths = CallsNamed("CreateDepthState", before);
        // These stop the test before back() is called on an empty list.
        ASSERT_FALSE(rasters.empty());
        ASSERT_FALSE(depths.empty());
        // The text before the brace is cut off, and the comparison ends at the first closing
        // brace, which leaves for example "{cull 2 bias 0 slope 0}".
        const std::string lightRaster = rasters.back().substr(rasters.back().find('{'));
        EXPECT_EQ(lightRaster.substr(0, lightRaster.find('}') + 1) + " " +
                      depths.back().substr(depths.back().find('{'), depths.back().find('}') - depths.back().find('{') + 1),
                  test.raster);
        camera->GetPassState().ReleaseTargets();
    }
}

TEST_F(DeferredLightShapeTest, WithoutTheStencilMarkingShaderALightDrawsItsVolumeUnmarked)
{
    // This is the light of the case "point outside", which draws twice with references 192 and 144
    // when the marking shader can be found. Here one draw with 128 remains.
    AddPointLight({0, 0, -5}, 2.0f);
    ActiveLight& light = prepared->visibleLights[0];
    light.screenRect[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);
    std::vector<std::string> references;
    for (const std::string& reference : StencilReferences(before))
        if (std::stoi(reference) >= 0x80)
            references.push_back(reference);
    EXPECT_EQ(references, (std::vector<std::string>{"128"}));
    EXPECT_EQ(Count("DrawBuffers", before), 1u);
}

TEST_F(DeferredLightShapeTest, AMeshMissingFromOneTableOfTheBuiltinResourcesIsAskedForInTheNext)
{
    ReportCapture reports;
    LoadBuiltinLightMeshes();
    // The second load finds the same table still without a cube and must not report it again.
    LoadBuiltinLightMeshes();
    EXPECT_EQ(GetLightMesh(LightMeshKind::Cube), nullptr);
    EXPECT_EQ(reports.CountContaining({"Cube.mesh"}), 1u) << "one report for one table";
    // A new manager, most likely at the freed one's address, then a rebuilt table.
    BuiltinResources::DestroyInstance();
    BuiltinResources::CreateInstance();
    // The fixture sets up the built-in resources only while it has no store. It has one by now, so
    // the new manager has to be initialized here before a mesh can be added by name.
    InitializeBuiltinResources();
    Mesh* cube = AddBuiltinMesh(BuiltinLightMeshName::Cube, 1);
    LoadBuiltinLightMeshes();
    EXPECT_EQ(GetLightMesh(LightMeshKind::Cube), cube);
    // The cone was not added again: the mesh from the set-up outlived the old manager and is found
    // through the new table.
    EXPECT_NE(GetLightMesh(LightMeshKind::Cone), nullptr);
    BuiltinResources::DestroyInstance();
    LoadBuiltinLightMeshes();
    EXPECT_EQ(GetLightMesh(LightMeshKind::Cone), nullptr) << "no built-in resources, no meshes";
    // The fixture's tear-down destroys the instance whenever it has a store, so one is put back
    // for it.
    BuiltinResources::CreateInstance();
}

}  // namespace
