// The lighting settings, light probe and probe volume script calls on the fake runtime: the
// lightmaps mode check, the lightmap list in both directions and its null element, the
// coefficient count check and its change event, the interpolated probe with and without
// probes, the calls with slot 26 empty, and the light probe volume setters' dirty rule.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/texture2d.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/light_probe_volume_manager.h"
#include "scripting/script_array.h"
#include "scripting/script_object_fields.h"
#include "tests/render/bindings/render_bindings_fixture.h"
#include "tests/render/lighting/probe_mesh_builder.h"

namespace {

// The callback registers as a plain function pointer and carries no state, so its count sits at
// namespace scope. The count outlives each fixture, which is why SetUp zeroes it before
// registering.
int32_t probeChanges = 0;
void CountProbeChange() { ++probeChanges; }

// Puts a counter on the light probe change event around each test and builds the script-side
// objects and arrays that the calls take. The tests drive the script entry points and then check
// the result on the native objects, so an error shared by a script getter and setter can't hide
// itself.
class LightingSettingsBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        // A fatal assertion returns only from the function it is in, so a failed base set-up would
        // otherwise carry on here with a half-built fixture.
        if (HasFatalFailure())
            return;
        probeChanges = 0;
        GlobalCallbacks::Get().Register<GlobalList::LightProbeDataChanged>(&CountProbeChange);
    }
    void TearDown() override
    {
        // The callback list is global and would keep the entry after the fixture is gone, so the
        // entry goes before the base tears down.
        GlobalCallbacks::Get().Unregister<GlobalList::LightProbeDataChanged>(&CountProbeChange);
        RenderBindingsTest::TearDown();
    }

    // A 3 x 3 x 3 grid of probes over (0..2)^3 whose red coefficient 0 is the probe's x.
    LightProbeData* MakeProbes()
    {
        LightProbeData* data = Produce<LightProbeData>();
        LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(3, 0.0f, 1);
        DynamicArray<SphericalHarmonicsL2> coefficients(LabelTempThread);
        DynamicArray<ProbeOcclusionRecord> occlusion(LabelTempThread);
        // Coefficients and occlusion records are added in the mesh's probe order, one each per
        // probe, so index i means the same probe in all three containers.
        for (int32_t probe = 0; probe < mesh.ProbeCount(); ++probe) {
            SphericalHarmonicsL2 sh{};
            // A value equal to x is linear in space, so a blend of a cell's corner probes gives
            // back the x of the queried point. The interpolation test relies on this: at x = 0.5
            // it expects 0.5 without knowing which probes were blended.
            sh.Coefficient(0, 0) = mesh.positions[uint32_t(probe)].x;
            coefficients.PushBack(sh);
            occlusion.PushBack({-1, 1.0f});
        }
        // Mesh and arrays are moved into the asset, so nothing may read them after this line;
        // later checks go through the asset's own getters.
        data->SetMesh(std::move(mesh), std::move(coefficients), std::move(occlusion));
        return data;
    }

    // The auxiliary texture may be null. The script field then holds null, and the stored pair
    // carries instance id 0 for it.
    ScriptObjectPtr Lightmap(NativeObject* color, NativeObject* auxiliary)
    {
        ScriptObjectPtr object = fake.NewObject(lightmapClass);
        ScriptObjectFields::SetReference(object, lightmapClass, RenderScriptClassCache::LightmapColorField,
                                         WrapperOf(color));
        ScriptObjectFields::SetReference(object, lightmapClass, RenderScriptClassCache::LightmapAuxiliaryField,
                                         WrapperOf(auxiliary));
        return object;
    }
    // Copies the reference itself out of the object's memory at the field's address. A field that
    // isn't found and a field that holds null both give null.
    ScriptObjectPtr Field(ScriptObjectPtr object, const char* name)
    {
        ScriptObjectPtr value = nullptr;
        if (const char* address = ScriptObjectFields::Address(object, lightmapClass, name))
            std::memcpy(&value, address, sizeof(value));
        return value;
    }
    // Lightmap objects are references, so each element is one pointer wide. A null entry in the
    // list stays a null element, which the refusal check depends on.
    ScriptArrayPtr Lightmaps(const std::vector<ScriptObjectPtr>& elements)
    {
        ScriptArrayPtr array = ScriptArray::New(lightmapClass, sizeof(void*), elements.size());
        for (size_t index = 0; index < elements.size(); ++index)
            ScriptArray::SetRef(array, index, elements[index]);
        return array;
    }
    // Flattens the stored pairs to colour id, then auxiliary id, so lightmap i is at 2i and 2i +
    // 1, and two lightmaps give four ids.
    std::vector<int32_t> StoredIds() const
    {
        std::vector<int32_t> ids;
        for (const LightmapPair& pair : lighting->GetLightmaps()) {
            ids.push_back(pair.color.instanceId);
            ids.push_back(pair.auxiliary.instanceId);
        }
        return ids;
    }
    // Builds an array of coefficient structs whose first float is the element's own index. A copy
    // that shifts or reorders elements then shows: element 7 has to read 7.0.
    ScriptArrayPtr Records(int32_t count)
    {
        ScriptArrayPtr array = ScriptArray::New(coefficientClass, sizeof(SphericalHarmonicsL2), uint32_t(count));
        for (int32_t index = 0; index < count; ++index) {
            SphericalHarmonicsL2 sh{};
            sh.sh[0] = float(index);
            // The elements are value types stored inline, so the struct's bytes are copied into
            // the array rather than a reference to it.
            std::memcpy(ScriptArray::ElementAddress(array, uint32_t(index), sizeof(sh)), &sh, sizeof(sh));
        }
        return array;
    }
};

TEST_F(LightingSettingsBindingsTest, LightmapsModeOutsideZeroToTwoRaisesAndKeepsTheMode)
{
    // 2 is the highest accepted mode and differs from the fresh value 1, so a refused call that
    // fell back to the default would also be noticed.
    Call<void>("Engine.Core.LightingSettings::SetLightmapsMode", int32_t(2));
    EXPECT_EQ(Raised(), "");
    // 3 and -1 are the nearest values outside the range on either side, so a limit that is off by
    // one fails here.
    for (int32_t mode : {3, -1}) {
        Call<void>("Engine.Core.LightingSettings::SetLightmapsMode", mode);
        EXPECT_EQ(RaisedKind(), "ArgumentException") << mode;
        EXPECT_EQ(Call<int32_t>("Engine.Core.LightingSettings::GetLightmapsMode"), 2) << mode;
    }
}

TEST_F(LightingSettingsBindingsTest, LightmapsGoInAsTextureIdsAndComeBackAsNewObjects)
{
    Texture2D* color = Produce<Texture2D>();
    Texture2D* auxiliary = Produce<Texture2D>();
    Texture2D* other = Produce<Texture2D>();
    Call<void>("Engine.Core.LightingSettings::SetLightmaps",
               Lightmaps({Lightmap(color, auxiliary), Lightmap(other, nullptr)}));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(StoredIds(), (std::vector<int32_t>{color->GetInstanceId(), auxiliary->GetInstanceId(),
                                                 other->GetInstanceId(), 0}));

    ScriptArrayPtr first = Call<ScriptArrayPtr>("Engine.Core.LightingSettings::GetLightmaps");
    // The second read shows that the array's elements are built anew by each call, while their
    // texture fields still lead to the one wrapper of each texture.
    ScriptArrayPtr second = Call<ScriptArrayPtr>("Engine.Core.LightingSettings::GetLightmaps");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(ScriptArray::Length(first), 2u);
    ScriptObjectPtr element = ScriptArray::GetRef(first, 0);
    EXPECT_NE(element, ScriptArray::GetRef(second, 0));
    EXPECT_EQ(Field(element, RenderScriptClassCache::LightmapColorField), WrapperOf(color));
    EXPECT_EQ(Field(element, RenderScriptClassCache::LightmapAuxiliaryField), WrapperOf(auxiliary));
    // The stored id 0 comes back as a null reference, not as a wrapper around nothing.
    EXPECT_EQ(Field(ScriptArray::GetRef(first, 1), RenderScriptClassCache::LightmapAuxiliaryField), nullptr);

    // A null element raises naming its index, and nothing changes.
    Call<void>("Engine.Core.LightingSettings::SetLightmaps", Lightmaps({Lightmap(other, other), nullptr}));
    const std::string raised = Raised();
    // Searching backwards from position 0 can match only at the start of the text, so this tests
    // the exception's kind as a prefix.
    EXPECT_EQ(raised.rfind("NullReferenceException", 0), 0u) << raised;
    EXPECT_NE(raised.find("index 1"), std::string::npos) << raised;
    // Element 0 of the refused array was valid and named another texture. Finding the old four ids
    // with the old first colour shows that it wasn't stored before the null at index 1 was met.
    EXPECT_EQ(StoredIds().size(), 4u);
    EXPECT_EQ(StoredIds()[0], color->GetInstanceId());

    // A null array clears them.
    Call<void>("Engine.Core.LightingSettings::SetLightmaps", ScriptArrayPtr{});
    EXPECT_EQ(Raised(), "");
    EXPECT_TRUE(StoredIds().empty());
}

TEST_F(LightingSettingsBindingsTest, CoefficientCountMustBeTheProbeCountAndASetRaisesTheChange)
{
    LightProbeData* probes = MakeProbes();
    ScriptObjectPtr wrapper = WrapperOf(probes);
    const int32_t count = probes->GetProbeCount();
    // 3 x 3 x 3 probes. This is fatal on failure because the element indices used below, up to 7,
    // need that many.
    ASSERT_EQ(count, 27);
    EXPECT_EQ(Call<int32_t>("Engine.Core.LightProbes::GetCount", wrapper), count);
    // Zeroed again after the asset is built, so that only changes caused by the script calls below
    // are counted.
    probeChanges = 0;

    // 26 records for 27 probes: the call has to refuse the whole array, raise no event and leave
    // probe 1 with the x that MakeProbes gave it.
    Call<void>("Engine.Core.LightProbes::SetCoefficients", wrapper, Records(count - 1));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(probeChanges, 0);
    EXPECT_EQ(probes->GetCoefficients()[1].sh[0], probes->GetMesh().positions[1].x);

    Call<void>("Engine.Core.LightProbes::SetCoefficients", wrapper, Records(count));
    EXPECT_EQ(Raised(), "");
    // One event for the whole array, not one for each of the 27 probes.
    EXPECT_EQ(probeChanges, 1);
    EXPECT_EQ(probes->GetCoefficients()[5].sh[0], 5.0f);

    ScriptArrayPtr read = Call<ScriptArrayPtr>("Engine.Core.LightProbes::GetCoefficients", wrapper);
    ASSERT_EQ(ScriptArray::Length(read), uint32_t(count));
    SphericalHarmonicsL2 record;
    std::memcpy(&record, ScriptArray::ElementAddress(read, 7, sizeof(record)), sizeof(record));
    EXPECT_EQ(record.sh[0], 7.0f);
    ScriptArrayPtr positions = Call<ScriptArrayPtr>("Engine.Core.LightProbes::GetPositions", wrapper);
    ASSERT_EQ(ScriptArray::Length(positions), uint32_t(count));
    Vector3f position;
    // Positions come out in the mesh's own order, so element 3 is compared with mesh position 3
    // directly.
    std::memcpy(&position, ScriptArray::ElementAddress(positions, 3, sizeof(position)), sizeof(position));
    EXPECT_EQ(position.x, probes->GetMesh().positions[3].x);

    // The count is read before the receiver: a short array on a destroyed asset still raises
    // the null reference, since the count cannot be compared without it.
    Call<void>("Engine.Core.LightProbes::SetCoefficients", DeadWrapper(probesClass), Records(1));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(LightingSettingsBindingsTest, InterpolatedProbeIsTheAmbientWithoutProbesAndTheBlendWithThem)
{
    SphericalHarmonicsL2 ambient{};
    // An L2 probe has nine coefficients for each of three colour channels. Giving all 27 floats
    // different values, 0.5 to 26.5, makes a swapped or skipped one visible.
    for (int32_t index = 0; index < 27; ++index)
        ambient.sh[index] = 0.5f + float(index);
    renderSettings->ambientProbeInUse = ambient;
    const Vector3f at(0.5f, 1.25f, 1.5f);
    SphericalHarmonicsL2 out{};
    // No probe data has been set at this point, so the answer must be the ambient probe byte for
    // byte, whatever the position.
    Call<void>("Engine.Core.LightProbes::GetInterpolatedProbe", &at, ScriptObjectPtr{}, &out);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(std::memcmp(&out, &ambient, sizeof(out)), 0);

    lighting->SetLightProbeData(MakeProbes());
    Call<void>("Engine.Core.LightProbes::GetInterpolatedProbe", &at, ScriptObjectPtr{}, &out);
    // The tolerance allows for rounding in the blend weights; the expected value is simply the
    // query's x, 0.5.
    EXPECT_NEAR(out.Coefficient(0, 0), at.x, 1e-4f);
    // Every probe holds zero here while the ambient holds at least 0.5 in each float, so mixing
    // the ambient into the blend would show.
    EXPECT_NEAR(out.Coefficient(1, 0), 0.0f, 1e-6f);
}

// Without lighting settings the getters answer what fresh settings hold and the setters do
// nothing; the argument checks still run.
TEST_F(LightingSettingsBindingsTest, WithSlotTwentySixEmptyGettersAnswerDefaultsAndSettersDoNothing)
{
    // Only the manager slot is emptied. The settings object lives on, which lets the end of the
    // test look at it directly.
    SetGlobalManager(LightingSettings::Slot, nullptr);
    EXPECT_EQ(Call<int32_t>("Engine.Core.LightingSettings::GetLightmapsMode"), 1);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.LightingSettings::GetLightProbes"), nullptr);
    ScriptArrayPtr lightmaps = Call<ScriptArrayPtr>("Engine.Core.LightingSettings::GetLightmaps");
    ASSERT_NE(lightmaps, nullptr);
    EXPECT_EQ(ScriptArray::Length(lightmaps), 0u);
    // Each of these calls would leave a trace if it reached the settings object: mode 0 differs
    // from the stored 1, and the other setters pass something that isn't null or empty.
    Call<void>("Engine.Core.LightingSettings::SetLightmapsMode", int32_t(0));
    Call<void>("Engine.Core.LightingSettings::SetLightProbes", WrapperOf(MakeProbes()));
    Call<void>("Engine.Core.LightingSettings::SetLightmaps", Lightmaps({Lightmap(nullptr, nullptr)}));
    Call<void>("Engine.Core.LightingSettings::Reset");
    EXPECT_EQ(Raised(), "");
    // The range check doesn't depend on the manager, so mode 5 still raises with the slot empty.
    Call<void>("Engine.Core.LightingSettings::SetLightmapsMode", int32_t(5));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    const Vector3f at(1, 1, 1);
    SphericalHarmonicsL2 out;
    Call<void>("Engine.Core.LightProbes::GetInterpolatedProbe", &at, ScriptObjectPtr{}, &out);
    EXPECT_EQ(Raised(), "");
    // These checks read the native object, because the script getters would answer the defaults
    // here whether or not a setter had got through.
    EXPECT_EQ(lighting->GetLightmapsMode(), 1);
    EXPECT_EQ(lighting->GetLightProbeData(), nullptr);
    EXPECT_TRUE(lighting->GetLightmaps().Empty());
    // Puts the object back in its slot, so the fixture's teardown finds the manager that set-up
    // left there.
    SetGlobalManager(LightingSettings::Slot, lighting);
}

TEST_F(LightingSettingsBindingsTest, ResetGivesFreshSettingsAndProbeVolumeQueries)
{
    lighting->SetProcessorShare(80);
    lighting->SetLightProbeData(MakeProbes());
    Call<void>("Engine.Core.LightingSettings::Reset");
    EXPECT_EQ(lighting->GetProcessorShare(), LightingSettings::DefaultProcessorShare);
    // Compares the script getter with the native one after the reset instead of assuming what a
    // reset does to the probe asset. The explicit null set below is what must clear it.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.LightingSettings::GetLightProbes"),
              WrapperOf(lighting->GetLightProbeData()));
    Call<void>("Engine.Core.LightingSettings::SetLightProbes", ScriptObjectPtr{});
    EXPECT_EQ(lighting->GetLightProbeData(), nullptr);

    ScriptArrayPtr empty = Call<ScriptArrayPtr>("Engine.Core.ProbeVolumes::GetEmptyPositions");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptArray::Length(empty), 0u);
    // The answer depends on the graphics device in use, so the expected value comes from the
    // native query and the test holds on either kind.
    EXPECT_EQ(Call<bool>("Engine.Core.ProbeVolumes::IsSupported"), IsProbeVolumeSupported());
}

// A setter given the stored value leaves the dirty byte; any changed component sets it, and
// Update always does.
TEST_F(LightingSettingsBindingsTest, ProbeVolumeSettersMarkDirtyOnlyOnAChange)
{
    LightProbeVolume* volume = Produce<LightProbeVolume>();
    // The reset gives the stored values that the "same" cases repeat: origin 0, density 1, grid y
    // 2 and refresh mode 0. The box size is then written past the setter.
    volume->Reset();
    volume->boxSize = Vector3f(4, 5, 6);
    ScriptObjectPtr wrapper = WrapperOf(volume);
    // The moved origin differs only in z, so a comparison that looks at fewer than all three
    // components fails the test.
    const Vector3f size(4, 5, 6), origin(0, 0, 0), moved(0, 0, 1);
    // The cases run in order on one volume and build on each other: density 1 counts as unchanged
    // only because it runs before the case that stores 2. The lambdas capture by reference, so the
    // locals they use have to be declared above the table.
    const struct {
        const char* what;
        std::function<void()> call;
        bool marks;
    } cases[] = {
        {"same box size", [&] { Call<void>("Engine.Core.LightProbeVolume::SetBoxSize", wrapper, &size); }, false},
        {"same origin", [&] { Call<void>("Engine.Core.LightProbeVolume::SetBoxOrigin", wrapper, &origin); }, false},
        {"origin z moved", [&] { Call<void>("Engine.Core.LightProbeVolume::SetBoxOrigin", wrapper, &moved); }, true},
        {"same density", [&] { Call<void>("Engine.Core.LightProbeVolume::SetProbeDensity", wrapper, 1.0f); }, false},
        {"density", [&] { Call<void>("Engine.Core.LightProbeVolume::SetProbeDensity", wrapper, 2.0f); }, true},
        {"same grid y", [&] { Call<void>("Engine.Core.LightProbeVolume::SetResolutionY", wrapper, int32_t(2)); }, false},
        {"grid z of 40", [&] { Call<void>("Engine.Core.LightProbeVolume::SetResolutionZ", wrapper, int32_t(40)); }, true},
        {"same refresh", [&] { Call<void>("Engine.Core.LightProbeVolume::SetRefreshMode", wrapper, int32_t(0)); }, false},
        {"bounding mode", [&] { Call<void>("Engine.Core.LightProbeVolume::SetBoundingMode", wrapper, int32_t(2)); }, true},
        {"update", [&] { Call<void>("Engine.Core.LightProbeVolume::Update", wrapper); }, true},
    };
    for (const auto& c : cases) {
        // Cleared before each call, so a mark left by an earlier case can't pass for this one's.
        volume->dirty = 0;
        c.call();
        EXPECT_EQ(Raised(), "") << c.what;
        EXPECT_EQ(volume->dirty, c.marks ? 1 : 0) << c.what;
    }
    // Stored as given: the volume's own check clamps later.
    EXPECT_EQ(volume->customGridResolution[2], 40u);
    EXPECT_EQ(volume->boxOrigin.z, 1.0f);
    EXPECT_EQ(Call<float>("Engine.Core.LightProbeVolume::GetProbeDensity", wrapper), 2.0f);
    // Written straight to the field with easily told-apart numbers; the getter has to hand back
    // the same bytes without recomputing them.
    volume->worldBounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    AABB bounds;
    Call<void>("Engine.Core.LightProbeVolume::GetWorldBounds", wrapper, &bounds);
    EXPECT_EQ(std::memcmp(&bounds, &volume->worldBounds, sizeof(bounds)), 0);

    Call<void>("Engine.Core.LightProbeVolume::Update", DeadWrapper(volumeClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    NativeObject::Destroy(volume);
}

}  // namespace
