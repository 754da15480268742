// The stored forms of the render classes, captured through their transfer entry points:
// Renderer (through a subclass without routines of its own, with materials and every
// reference), PolylineRenderer (with its
// line parameters, width curve and gradient), Camera and Light (its shared block's fields
// and its own), BillboardAsset (three indices, so the stream pads after them) and
// BillboardRenderer, TrailRenderer (with corner and cap counts set).

#include <gtest/gtest.h>

#include "objects/entity.h"
#include "render/camera/camera.h"
#include "render/lighting/light.h"
#include "render/polyline_renderer.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/renderer.h"
#include "render/renderers/trail_renderer.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

// The owner's id goes into the batch root and the probe volume override, the material's into slot
// 0 and the probe anchor. References that follow each other in the stored form thus hold different
// ids, and two fields stored in the wrong order would change the captured bytes.
NativeObject* BuildRenderer(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    StoredRenderer* renderer = test.Make<StoredRenderer>();
    owner->AddComponentInternal(renderer);
    // Two materials, the second slot empty, and each of the three single references.
    Entity* material = test.Make<Entity>();
    // The count comes first, because a reference is put into a slot that must already exist. An
    // Entity can serve as the material since only its instance id is used.
    renderer->SetMaterialCount(2);
    renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
    renderer->staticBatchRoot.instanceId = owner->GetInstanceId();
    renderer->GetNode().probeAnchor.instanceId = material->GetInstanceId();
    renderer->GetNode().lightProbeVolumeOverride.instanceId = owner->GetInstanceId();
    return renderer;
}

// Reset runs before the points and keys are set, so the values below are edits on top of the
// defaults, while what is not touched here, such as the gradient, is captured as Reset leaves it.
NativeObject* BuildPolylineRenderer(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    PolylineRenderer* renderer = test.Make<PolylineRenderer>();
    owner->AddComponentInternal(renderer);
    renderer->Reset();
    const Vector3f points[3] = {{0.0f, 1.0f, 2.0f}, {3.0f, 4.0f, 5.0f}, {-6.0f, 7.5f, 8.25f}};
    // The count is set to the length of the array before the points are copied in. The points mix
    // signs and fractions, so they do not look alike in the stream.
    renderer->SetPositionCount(3);
    renderer->SetPositions(points, 3);
    // The parameters are edited in place through the returned reference. The two keys differ in
    // each of their four arguments, so an exchange of two key members shows in the bytes.
    LineParameters& parameters = renderer->EditParameters();
    parameters.widthCurve.AddKey(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    parameters.widthCurve.AddKey(Keyframe(1.0f, 0.25f, 2.0f, 3.0f));
    return renderer;
}

// The setters follow Reset, which would otherwise put the defaults back over them. The viewport's
// four numbers all differ, and the mask 0x0000FF0F reads differently from either end, so both
// field order and byte order show in the capture.
NativeObject* BuildCamera(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    Camera* camera = test.Make<Camera>();
    owner->AddComponentInternal(camera);
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    camera->SetFieldOfView(40.0f);
    camera->SetCullingMask(0x0000FF0Fu);
    camera->SetTargetEye(2);
    camera->SetHDR(true);
    return camera;
}

NativeObject* BuildLight(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    Light* light = test.Make<Light>();
    owner->AddComponentInternal(light);
    light->Reset();
    // UnshareData hands out the light's data block for writing. Instance id 0 is the empty
    // reference, so the capture holds no cookie.
    light->UnshareData()->cookie.instanceId = 0;
    return light;
}

// An asset is not a component, so no owner entity is made for it. Three two-byte indices take 6
// bytes, which the stream pads to 8; an even number of them would leave that padding untested.
NativeObject* BuildBillboardAsset(StoredFormsTest& test)
{
    BillboardAsset* asset = test.Make<BillboardAsset>();
    asset->SetName("Far tree");
    asset->SetWidth(2.0f);
    asset->SetHeight(4.0f);
    asset->SetBottom(-0.5f);
    const Vector4f images[2] = {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}};
    asset->SetImageTexCoords(images, 2);
    const Vector2f vertices[3] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 1.0f}};
    asset->SetVertices(vertices, 3);
    const uint16_t indices[3] = {0, 1, 2};
    asset->SetIndices(indices, 3);
    asset->SetMaterial(test.Make<Entity>()->GetInstanceId());
    return asset;
}

// The asset reference is the id of a plain Entity. The setter takes an id, so no real
// BillboardAsset has to be built here.
NativeObject* BuildBillboardRenderer(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    BillboardRenderer* renderer = test.Make<BillboardRenderer>();
    owner->AddComponentInternal(renderer);
    renderer->SetAsset(test.Make<Entity>()->GetInstanceId());
    return renderer;
}

NativeObject* BuildTrailRenderer(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    TrailRenderer* renderer = test.Make<TrailRenderer>();
    owner->AddComponentInternal(renderer);
    renderer->Reset();
    renderer->SetAutodestruct(true);
    LineParameters& parameters = renderer->EditParameters();
    // Two corners against one cap: with equal counts, an exchange of these two fields would go
    // unnoticed.
    parameters.numCornerVertices = 2;
    parameters.numCapVertices = 1;
    return renderer;
}

// The rows are filled by position, so their values must keep the member order of ObjectUnit.
// BillboardAsset alone differs in the fifth value, and it is also the one object here that is not
// added to an owner entity.
const ObjectUnit Units[] = {
    {"Camera", &BuildCamera, {}, true, true, true},
    {"Renderer", &BuildRenderer, {}, true, true, true},
    {"PolylineRenderer", &BuildPolylineRenderer, {}, true, true, true},
    {"Light", &BuildLight, {}, true, true, true},
    {"BillboardAsset", &BuildBillboardAsset, {}, true, false, true},
    {"BillboardRenderer", &BuildBillboardRenderer, {}, true, true, true},
    {"TrailRenderer", &BuildTrailRenderer, {}, true, true, true},
};

class RenderStoredForms : public ObjectStoredFormsTest {};

TEST_P(RenderStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

// The single test body runs once for each row of Units, so another class needs a builder and a row
// but no new test.
INSTANTIATE_TEST_SUITE_P(Classes, RenderStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
