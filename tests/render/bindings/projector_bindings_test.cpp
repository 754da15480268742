// The projector's, the sky component's, the lens flare's, the visibility components' and the
// instance-id lookup's script calls on the fake runtime: projection setters corrected by the
// projector's check, the ignored layers stored as given, the sky material kept by instance id,
// a flare colour set without a list entry reaching the entry made later, a portal without a
// scene index keeping its state to itself, and the lookup of 0 and of ids no object has.

#include <gtest/gtest.h>

#include <cstdint>

#include "math/vector3.h"
#include "render/effects/flare_source.h"
#include "render/flare_list.h"
#include "render/lighting/projector_checks.h"
#include "render/lighting/visibility_area.h"
#include "render/lighting/visibility_portal.h"
#include "graphics/materials/material.h"
#include "render/pipeline/projector.h"
#include "render/sky/sky_component.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Adjacent string literals are joined by the compiler, so PROJECTOR "SetNearClip" becomes
// "Engine.Core.Projector::SetNearClip". The macro must stay a plain literal for this to work.
#define PROJECTOR "Engine.Core.Projector::"

// Holds one reset projector with its wrapper, used by several tests as the call target and once as
// an object of the wrong type for the sky component.
class ProjectorBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Only the projector and sky classes are kept in members, because those are the two that
        // tests build dead wrappers from. The others just have to be registered.
        projectorClass = EngineClass("Projector", behaviour);
        EngineClass("VisibilityArea", component);
        EngineClass("LensFlare", behaviour);
        EngineClass("VisibilityPortal", component);
        skyClass = EngineClass("SkyComponent", behaviour);
        EngineClass("Material", engineObject);
        core->RebuildNativeClassIndex();
        projector = Produce<Projector>();
        projector->Reset();
        self = WrapperOf(projector);
    }

    void TearDown() override
    {
        RenderBindingsTest::TearDown();
        // The sources' last removals may have made the list again.
        FlareList::Destroy();
    }

    ScriptClassPtr projectorClass = nullptr;
    ScriptClassPtr skyClass = nullptr;
    Projector* projector = nullptr;
    ScriptObjectPtr self = nullptr;
};

// Setters are called through the script names, and the result is read either from the native
// projector or through the matching script getter.
TEST_F(ProjectorBindingsTest, ProjectionSettersAreCorrectedAndTheLayersStoredAsGiven)
{
    Call<void>(PROJECTOR "SetNearClip", self, 0.0f);
    EXPECT_EQ(projector->GetSettings().nearClip, ProjectorChecks::MinimumNearClip)
        << "a perspective projector's near plane is corrected, not 0";
    Call<void>(PROJECTOR "SetFarClip", self, 40.0f);
    EXPECT_EQ(Call<float>(PROJECTOR "GetFarClip", self), 40.0f);
    // Script booleans cross into native code as 32-bit integers, hence int32_t(1) instead of true.
    Call<void>(PROJECTOR "SetOrthographic", self, int32_t(1));
    EXPECT_TRUE(Call<bool>(PROJECTOR "GetOrthographic", self));
    Call<void>(PROJECTOR "SetLayerSetting", self, int32_t(-7));
    // The layers are a bit mask, so a negative value is kept bit for bit: -7 becomes 0xFFFFFFF9,
    // which is every bit except 1 and 2.
    EXPECT_EQ(projector->GetIgnoreLayers(), uint32_t(-7));
    EXPECT_EQ(Call<ScriptObjectPtr>(PROJECTOR "GetMaterial", self), nullptr);
    Call<void>(PROJECTOR "SetNearClip", DeadWrapper(projectorClass), 1.0f);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

// Follows the stored id through each way of setting it: a real material, an object of another
// type, a material destroyed later, and null.
TEST_F(ProjectorBindingsTest, TheSkyMaterialIsKeptByInstanceIdAndReadsNullOnceItIsGone)
{
    SkyComponent* sky = Produce<SkyComponent>();
    sky->Reset();
    ScriptObjectPtr skySelf = WrapperOf(sky);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.SkyComponent::GetMaterial", skySelf), nullptr);
    Material* material = Produce<Material>();
    Call<void>("Engine.Core.SkyComponent::SetMaterial", skySelf, WrapperOf(material));
    EXPECT_EQ(sky->GetMaterialId(), material->GetInstanceId());
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.SkyComponent::GetMaterial", skySelf), WrapperOf(material));
    // An object that is no material is stored as none.
    Call<void>("Engine.Core.SkyComponent::SetMaterial", skySelf, self);
    EXPECT_EQ(sky->GetMaterialId(), 0);
    // The material is set again because the step before cleared the id. Without this the read
    // after Destroy would give null for the wrong reason.
    Call<void>("Engine.Core.SkyComponent::SetMaterial", skySelf, WrapperOf(material));
    NativeObject::Destroy(material);
    // The getter looks the object up by its id at each call, so a destroyed material reads as null
    // and no stale pointer is followed.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.SkyComponent::GetMaterial", skySelf), nullptr);
    Call<void>("Engine.Core.SkyComponent::SetMaterial", skySelf, ScriptObjectPtr{nullptr});
    EXPECT_EQ(sky->GetMaterialId(), 0);
    // Checked before the dead wrapper is used, so it covers all the calls above, including the
    // wrong type and the destroyed material.
    EXPECT_EQ(Raised(), "");
    Call<ScriptObjectPtr>("Engine.Core.SkyComponent::GetMaterial", DeadWrapper(skyClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

// The source has to remember colour and fade speed by itself while it has no list entry, then fill
// the entry from them once its entity becomes active.
TEST_F(ProjectorBindingsTest, AFlareColourSetWithoutAnEntryReachesTheEntryWhenItIsMade)
{
    Entity* entity = Produce<Entity>();
    Transform* transform = Produce<Transform>();
    transform->Reset();
    entity->AddComponentInternal(transform);
    FlareSource* source = Produce<FlareSource>();
    source->Reset();
    entity->AddComponentInternal(source);
    ASSERT_EQ(source->GetListIndex(), -1) << "an inactive entity's source has no entry";
    const ColorRGBAf color(0.25f, 0.5f, 1.0f, 1.0f);
    // Structs such as the colour are passed by address, for reading and for writing, while the
    // plain float of SetFadeSpeed goes by value.
    Call<void>("Engine.Core.LensFlare::SetColor", WrapperOf(source), &color);
    Call<void>("Engine.Core.LensFlare::SetFadeSpeed", WrapperOf(source), 7.0f);
    ColorRGBAf read;
    Call<void>("Engine.Core.LensFlare::GetColor", WrapperOf(source), &read);
    EXPECT_EQ(read, color);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.LensFlare::GetFlare", WrapperOf(source)), nullptr);

    // Activating the entity is what gives the source its entry, so this has to come after the
    // setters for the test to mean anything.
    entity->SetActive(true);
    // A fatal check, because the index is cast to unsigned next: -1 would turn into 4294967295 and
    // index far outside the list.
    ASSERT_GE(source->GetListIndex(), 0);
    const FlareItem& item = (*FlareList::Get())[uint32_t(source->GetListIndex())];
    EXPECT_EQ(item.color, color);
    EXPECT_EQ(item.fadeSpeed, 7.0f);
}

TEST_F(ProjectorBindingsTest, VisibilityComponentsKeepTheirStateAndAPortalWithoutIndexPassesNothingOn)
{
    VisibilityArea* area = Produce<VisibilityArea>();
    // Size and centre differ on every axis, so swapped axes or a mix-up of the two properties
    // would fail. It also lets one variable serve both reads, since a getter that wrote nothing
    // would leave the size in it.
    const Vector3f size(2, 3, 4);
    const Vector3f center(-1, 0, 1);
    Call<void>("Engine.Core.VisibilityArea::SetSize", WrapperOf(area), &size);
    Call<void>("Engine.Core.VisibilityArea::SetCenter", WrapperOf(area), &center);
    Vector3f read;
    Call<void>("Engine.Core.VisibilityArea::GetSize", WrapperOf(area), &read);
    EXPECT_EQ(read, size);
    Call<void>("Engine.Core.VisibilityArea::GetCenter", WrapperOf(area), &read);
    EXPECT_EQ(read, center);

    VisibilityPortal* portal = Produce<VisibilityPortal>();
    portal->Reset();
    // An index of -1 means that the portal has no place in a scene. Closing it must change its own
    // state and leave the index alone.
    ASSERT_EQ(portal->GetPortalIndex(), -1);
    Call<void>("Engine.Core.VisibilityPortal::SetOpen", WrapperOf(portal), int32_t(0));
    EXPECT_FALSE(portal->GetOpen());
    EXPECT_EQ(portal->GetPortalIndex(), -1);
    EXPECT_EQ(Raised(), "");
}

// Id 0 stands for no object and -999998 is an id that nothing here was given. The projector's own
// id must return the very same wrapper, not a second one for the same object.
TEST_F(ProjectorBindingsTest, TheInstanceIdLookupAnswersNullForZeroAndForUnknownIds)
{
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.EngineObject::FindObjectFromInstanceId", int32_t(0)), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.EngineObject::FindObjectFromInstanceId",
                                    projector->GetInstanceId()),
              self);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.EngineObject::FindObjectFromInstanceId", int32_t(-999998)), nullptr);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
