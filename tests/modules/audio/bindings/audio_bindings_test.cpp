// The audio script calls on the fake runtime, through their registered addresses: the six
// groups and their counts, a destroyed object raising from every instance entry, the clip data
// checks, the pitch, delay and one-shot forms of the source, its custom curves, the whole
// output's channel check, transitions to another mixer's snapshot, and the capture texture's
// name, device list and pixel copies.

#include "modules/audio/bindings/audio_bindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "math/curves/animation_curve.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_filters.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_script_classes.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "modules/audio/mixer/mixer_group.h"
#include "modules/audio/video/capture_device_registry.h"
#include "modules/audio/video/capture_texture.h"
#include "objects/object_destruction.h"
#include "platform/audio/audio_graph.h"
#include "platform/capture/capture_devices.h"
#include "runtime/time_manager.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_value_type.h"
#include "tests/modules/audio/audio_test_support.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// No separator is put between the two parts, so the group text has to bring its own. The result is
// mostly a temporary whose c_str() lives until the end of the full expression; names used again
// later are kept in a local string first.
std::string Name(const char* group, const char* call) { return std::string(group) + call; }

// Copies a table up to its first entry without a name, so an end marker is neither counted nor
// called by the tests that walk the result. A table with no such entry is copied whole.
std::vector<NativeCallBinding> Named(std::span<const NativeCallBinding> table)
{
    std::vector<NativeCallBinding> named;
    for (const NativeCallBinding& entry : table) {
        if (entry.Name() == nullptr)
            break;
        named.push_back(entry);
    }
    return named;
}

// Compares the mode for equality, so a report of one kind does not count towards another. Tests
// that must see no report of whatever kind use reports.Count() instead.
size_t CountMode(const ReportCapture& reports, uint32_t mode)
{
    size_t count = 0;
    for (const ReportCapture::Entry& entry : reports.Reports())
        count += entry.mode == mode ? 1 : 0;
    return count;
}

// Builds the engine side and the fake script side of one test: a time manager and an audio manager
// in their global slots, then the script classes the entries look up, then the registered entries.
// Objects and entities made through the helpers are noted in lists, and TearDown destroys them
// while both managers still exist.
class AudioBindingsTest : public BindingTest {
protected:
    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override { libraries.push_back(AudioTestLibrary()); }
    void SetUp() override
    {
        // The process-wide settings are saved before the base set-up can fail. GoogleTest runs
        // TearDown even after a failed SetUp, and it would otherwise write the empty defaults of
        // these fields back over the real settings.
        savedDevices = CaptureDeviceRegistry::Entries();
        savedSyntheticDevice = CaptureDevices::IsSyntheticDeviceEnabled();
        savedOutputType = AudioEngine::GetDefaultOutputType();
        BindingTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so without this
        // check the code below would run on an engine that did not start.
        if (HasFatalFailure())
            return;
        // The output type has to be set before the manager is loaded below, as the manager has its
        // sound system from then on and the tests mix that system by hand.
        AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::Memory);
        // The time manager goes into its slot before the audio manager is made, and TearDown
        // removes it after the audio manager is destroyed, so it is there for the audio manager's
        // whole life.
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        manager = static_cast<AudioManager*>(ProduceObject(&AudioManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        manager->Reset();
        SetGlobalManager(AudioManager::GlobalManagerSlot, manager);
        // Loading comes last, once the manager has its defaults and can be found in its slot. The
        // assertion below stops the test here if no system came up, since most tests use
        // GetSystem() without a check.
        manager->OnLoaded(LoadMode::AfterRead);
        ASSERT_NE(manager->GetSystem(), nullptr);

        // A parent class is declared before the classes that name it: Texture comes before
        // MovieTexture and CaptureTexture, which take its pointer.
        clipClass = EngineClass("AudioClip", engineObject);
        sourceClass = EngineClass("AudioSource", behaviour);
        zoneClass = EngineClass("ReverbZone", behaviour);
        filterClass = EngineClass("LowPassFilter", behaviour);
        EngineClass("EchoFilter", behaviour);
        mixerClass = EngineClass("AudioMixer", engineObject);
        snapshotClass = EngineClass("AudioMixerSnapshot", engineObject);
        groupClass = EngineClass("AudioMixerGroup", engineObject);
        const ScriptClassPtr texture = EngineClass("Texture", engineObject);
        movieClass = EngineClass("MovieTexture", texture);
        captureClass = EngineClass("CaptureTexture", texture);
        EngineClass("ColorRGBA32", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 4});
        EngineClass("ColorRGBAf", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 16});
        // Sixteen bytes are a string pointer of 8, a 32-bit flag of 4 and 4 of padding on a 64-bit
        // build. The device list test reads the elements through a struct of that layout, so the
        // two must change together.
        EngineClass(AudioScriptClasses::CaptureDeviceInfoClassName, nullptr,
                    ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 16});
        DeclareCurveClass();
        // The index is rebuilt after the last class is declared, so that it covers them all. A
        // class added to this set-up belongs above this line.
        core->RebuildNativeClassIndex();
        AudioScriptClasses::Drop();
        // The returned number is kept for the test that compares it with the sum of the group
        // counts. Reports are cleared afterwards, so that those made during set-up do not spoil
        // the tests that expect none.
        registered = AudioBindings::RegisterAll();
        reports.Clear();
    }
    void TearDown() override
    {
        // Objects go in reverse order of creation, so one made later, which may refer to an
        // earlier one, is destroyed first.
        for (auto object = objects.rbegin(); object != objects.rend(); ++object)
            NativeObject::Destroy(*object);
        // A component made by Source() is not in the objects list, because it goes with its
        // entity; listing it in both places would destroy it twice.
        for (Entity* entity : entities)
            DestroyObjectChecked(entity, false);
        CaptureDeviceRegistry::Entries() = savedDevices;
        CaptureDevices::SetSyntheticDeviceEnabled(savedSyntheticDevice);
        AudioScriptClasses::Drop();
        // Each manager leaves its slot before it is destroyed, so a lookup made during its
        // destruction cannot find a half-destroyed manager.
        SetGlobalManager(AudioManager::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(manager);
        SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(time);
        BindingTest::TearDown();
        AudioEngine::SetDefaultOutputType(savedOutputType);
    }

    // The script curve class, whose constructor binds a record the test owns.
    void DeclareCurveClass()
    {
        curveClass = EngineClass(ScriptValueTypeConverters::ClassName(ScriptValueKind::AnimationCurve), engineObject);
        ScriptFakeMethodDeclaration constructor;
        // Runs when the fake runtime constructs a curve object: it makes an empty native record
        // and stores its address in the wrapper. The lambda captures the fixture, so it must not
        // be called after the fixture is gone. The null result reports no return value, as a
        // constructor has none.
        constructor.body = [this](void* target, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            // Each record has its own allocation, so the address stored in a wrapper stays valid
            // when the vector grows.
            curves.push_back(std::make_unique<AnimationCurve>());
            ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), static_cast<ScriptObjectPtr>(target),
                                                curves.back().get());
            return nullptr;
        };
        fake.AddMethod(curveClass, ScriptObject::ConstructorName, constructor);
    }
    // Places the values at whole seconds from 0: Curve({0.25f, 0.75f}) has the keys (0, 0.25) and
    // (1, 0.75). An empty list gives a valid curve object without keys, which differs from a null
    // curve.
    ScriptObjectPtr Curve(std::initializer_list<float> values)
    {
        // No existing object is passed, so a new one is made, and its record comes from the
        // constructor declared in DeclareCurveClass. That declaration has to come first.
        ScriptObjectPtr curve = ScriptNativeBacked::GetOrCreate(nullptr, curveClass);
        auto* record = static_cast<AnimationCurve*>(ScriptNativeBacked::RecordOf(curve));
        float keyTime = 0.0f;
        for (float value : values) {
            AnimationCurve::Key key{};
            key.time = keyTime;
            key.value = value;
            record->AddKey(key);
            keyTime += 1.0f;
        }
        return curve;
    }

    template <class T>
    T* Make()
    {
        // For objects that stand alone, such as mixers and snapshots. They get their defaults
        // through Reset and are destroyed by TearDown, so a test must not destroy them itself.
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
        object->Reset();
        objects.push_back(object);
        return object;
    }
    AudioSource& Source()
    {
        // The source is added to an entity that already has its Transform. The returned reference
        // is valid until TearDown destroys the entity.
        Entity* entity = Entity::CreateWithComponents("source", {"Transform"});
        Entity::AddComponentsByName(entity, {"AudioSource"});
        entities.push_back(entity);
        return *static_cast<AudioSource*>(entity->QueryComponentByTypeRange(AudioSource::typeRecord));
    }
    // A script-made stereo clip of frames sample frames.
    ScriptObjectPtr GeneratedClip(int32_t frames)
    {
        ScriptObjectPtr clip = fake.NewObject(clipClass);
        // Construct gives the script object its native clip, and CreateGenerated then fills in
        // that clip's format, so the order matters. Frames count per channel: 48000 frames at
        // 48000 Hz last one second and hold 96000 floats.
        Call<void>(Name(AUDIO_CLIP_CLASS, "Construct").c_str(), clip);
        EXPECT_TRUE(Call<bool>(Name(AUDIO_CLIP_CLASS, "CreateGenerated").c_str(), clip, Text("tone"), frames, 2,
                               48000, 0));
        // The check above does not end the function when it fails, so a clip that was constructed
        // but not generated is still listed here and destroyed.
        if (NativeObject* native = ScriptWrapper::NativeObjectOf(clip))
            objects.push_back(native);
        return clip;
    }
    ScriptArrayPtr Floats(const std::vector<float>& values)
    {
        // The array takes the length of the vector, so Floats(std::vector<float>(n, 9.0f)) makes a
        // buffer of n marked elements in which a test can see what a call has written.
        ScriptArrayPtr array = ScriptArray::New(fake.CoreClass("Single"), sizeof(float), values.size());
        for (size_t index = 0; index < values.size(); ++index)
            *reinterpret_cast<float*>(ScriptArray::ElementAddress(array, index, sizeof(float))) = values[index];
        return array;
    }
    static std::vector<float> ValuesOf(ScriptArrayPtr array)
    {
        std::vector<float> values(ScriptArray::Length(array));
        for (size_t index = 0; index < values.size(); ++index)
            values[index] = *reinterpret_cast<float*>(ScriptArray::ElementAddress(array, index, sizeof(float)));
        return values;
    }
    // Gives the clock tick at which the source's main channel is set to start. Two results must be
    // kept apart: UINT64_MAX means there is no channel at all, while 0 means a channel without a
    // set start, which is what playing at once gives.
    uint64_t StartTick(AudioSource& source)
    {
        uint32_t high = 0, low = 0;
        if (source.GetMainChannel() == nullptr || source.GetMainChannel()->channel == nullptr)
            return UINT64_MAX;
        source.GetMainChannel()->channel->GetDelay(AudioEngine::DelayType::ClockStart, &high, &low);
        // The clock comes in two 32-bit halves. The high one is widened before the shift, because
        // shifting a 32-bit value by 32 is undefined.
        return uint64_t(high) << 32 | low;
    }

    TimeManager* time = nullptr;
    AudioManager* manager = nullptr;
    ScriptClassPtr clipClass = nullptr, sourceClass = nullptr, zoneClass = nullptr, filterClass = nullptr;
    ScriptClassPtr mixerClass = nullptr, snapshotClass = nullptr, groupClass = nullptr;
    ScriptClassPtr movieClass = nullptr, captureClass = nullptr, curveClass = nullptr;
    std::vector<std::unique_ptr<AnimationCurve>> curves;
    // Natives that belong to no entity, held as raw pointers; being in this list is what gets them
    // destroyed.
    std::vector<NativeObject*> objects;
    std::vector<Entity*> entities;
    uint32_t registered = 0;
    // The process-wide capture and output settings as they were before the test.
    std::vector<CaptureDeviceEntry> savedDevices;
    bool savedSyntheticDevice = false;
    AudioEngine::OutputType savedOutputType = AudioEngine::OutputType::AutoDetect;
};

}  // namespace

TEST_F(AudioBindingsTest, TheSixGroupsRegisterEachOfTheirEntriesOnceInOrder)
{
    const std::vector<std::span<const NativeCallBinding>> groups = {
        AudioBindings::MainEntries(),     AudioBindings::MixerEntries(), AudioBindings::SnapshotEntries(),
        AudioBindings::GroupEntries(),    AudioBindings::MovieEntries(), AudioBindings::CaptureEntries()};
    std::vector<size_t> counts;
    for (auto group : groups)
        counts.push_back(Named(group).size());
    // The counts follow the order of the groups above and add up to the total below: 219 + 10 + 2
    // + 1 + 10 + 21 = 263. A new entry changes both its group's count and the total.
    EXPECT_EQ(counts, (std::vector<size_t>{219, 10, 2, 1, 10, 21}));
    EXPECT_EQ(registered, 263u);
    std::set<std::string> names;
    for (auto group : groups)
        for (const NativeCallBinding& entry : Named(group)) {
            // The set spans all six groups, so a name used in two different groups fails here as
            // well as one repeated within a group.
            EXPECT_TRUE(names.insert(entry.Name()).second) << entry.Name();
            // Looking the name up again and comparing addresses shows that the name leads to its
            // own function, which the counts alone cannot tell.
            EXPECT_EQ(fake.FindInternalCall(entry.Name()), entry.Function()) << entry.Name();
        }
}

TEST_F(AudioBindingsTest, EveryInstanceEntryOfAMissingObjectRaisesTheNullReferenceException)
{
    struct Case {
        const char* what;
        std::span<const NativeCallBinding> table;
        ScriptClassPtr klass;
    };
    const Case cases[] = {
        {"clip", AudioBindings::ClipEntries(), clipClass},
        {"source", AudioBindings::SourceEntries(), sourceClass},
        {"zone", AudioBindings::ReverbZoneEntries(), zoneClass},
        {"filter", AudioBindings::FilterEntries(), filterClass},
        {"mixer", AudioBindings::MixerEntries(), mixerClass},
        {"snapshot", AudioBindings::SnapshotEntries(), snapshotClass},
        {"group", AudioBindings::GroupEntries(), groupClass},
        {"movie", AudioBindings::MovieEntries(), movieClass},
        {"capture", AudioBindings::CaptureEntries(), captureClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptObjectPtr dead = DeadWrapper(c.klass);
        // Every entry reads its receiver before it reads the others' contents, so one signature
        // of pointer words reaches each check; the arguments point at zeroed storage.
        alignas(16) uint8_t scratch[64] = {};
        for (const NativeCallBinding& entry : Named(c.table)) {
            const std::string name = entry.Name();
            // These two are left out because they need no living native object: Construct gives a
            // wrapper its native, and GetDevices takes no receiver. Another entry without a
            // receiver would have to be added here, or the loop would expect an exception from it.
            if (name.ends_with("::Construct") || name.ends_with("::GetDevices"))
                continue;
            using Any = void (*)(ScriptObjectPtr, void*, void*, void*);
            reinterpret_cast<Any>(const_cast<void*>(entry.Function()))(dead, scratch, scratch, scratch);
            EXPECT_EQ(RaisedKind(), "NullReferenceException") << name;
        }
    }
    // A missing object is told to the script by the exception alone; an entry that also logged it
    // would fail here.
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(AudioBindingsTest, TheDeprecatedSettersApplyTheirFieldWithAWarningAndTheUnsupportedOnesReportAnError)
{
    struct Setter {
        const char* name;
        int32_t value;
        // A pointer to member lets one loop read back a different field for each setter.
        int32_t AudioConfiguration::*field;
    };
    const Setter setters[] = {{"SetDSPBufferSize", 1024, &AudioConfiguration::dspBufferSize},
                              {"SetOutputSampleRate", 44100, &AudioConfiguration::sampleRate},
                              {"SetSpeakerMode", 1, &AudioConfiguration::speakerMode}};
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.name);
        reports.Clear();
        Call<void>(Name(AUDIO_SETTINGS_CLASS, setter.name).c_str(), setter.value);
        // At least one warning is asked for, not exactly one, so further warnings given while the
        // new configuration is applied do not fail the test.
        EXPECT_GE(CountMode(reports, ReportMode::Warning), 1u);
        AudioConfiguration configuration;
        Call<void>(Name(AUDIO_SETTINGS_CLASS, "GetConfiguration").c_str(), &configuration);
        EXPECT_EQ(configuration.*setter.field, setter.value);
    }
    for (const char* property : {"HardwareVoices", "Hardware3D", "HardwareReverb"}) {
        SCOPED_TRACE(property);
        reports.Clear();
        EXPECT_EQ(Call<int32_t>(Name(AUDIO_SETTINGS_CLASS, (std::string("Get") + property).c_str()).c_str()), 0);
        Call<void>(Name(AUDIO_SETTINGS_CLASS, (std::string("Set") + property).c_str()).c_str(), 1);
        // One error comes from the getter and one from the setter, so both halves of the property
        // have to report.
        EXPECT_EQ(CountMode(reports, ReportMode::Error), 2u);
    }
    EXPECT_EQ(Call<int32_t>(Name(AUDIO_SETTINGS_CLASS, "GetScriptReadableValue").c_str()), 1);

    // Without record devices every record call answers its default.
    reports.Clear();
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(AUDIO_RECORD_CLASS, "Start").c_str(), Text("any"), 0, 1, 44100), nullptr);
    EXPECT_FALSE(Call<bool>(Name(AUDIO_RECORD_CLASS, "IsRecording").c_str(), Text("any")));
    EXPECT_EQ(Call<int32_t>(Name(AUDIO_RECORD_CLASS, "GetPosition").c_str(), Text("any")), 0);
    EXPECT_EQ(Raised(), "");
}

TEST_F(AudioBindingsTest, ClipDataChecksItsOffsetAndArrayAndWritesWholeFramesOnly)
{
    ScriptObjectPtr clip = GeneratedClip(8);
    ASSERT_EQ(Call<int32_t>(Name(AUDIO_CLIP_CLASS, "GetSamples").c_str(), clip), 8);
    const std::string getData = Name(AUDIO_CLIP_CLASS, "GetData");
    struct Case {
        uint32_t length;
        int32_t offset;
        bool raises;
    };
    // The clip has 8 frames, so the valid offsets are 0 to 7. An empty array, a negative offset
    // and the offset just past the end raise; two floats at offset 7 are exactly the last stereo
    // frame and pass.
    const Case cases[] = {{0, 0, true}, {2, -1, true}, {2, 8, true}, {2, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " floats at " << c.offset);
        Call<bool>(getData.c_str(), clip, Floats(std::vector<float>(c.length)), c.offset);
        EXPECT_EQ(RaisedKind(), c.raises ? "ArgumentException" : "");
    }

    // Five floats on a stereo clip are two frames: the fifth is left out.
    EXPECT_TRUE(Call<bool>(Name(AUDIO_CLIP_CLASS, "SetData").c_str(), clip,
                           Floats({0.5f, -0.5f, 0.25f, -0.25f, 0.75f}), 0));
    // Filled with 9, a value the clip does not hold, so that an element the read leaves alone can
    // be told from one read as silence.
    ScriptArrayPtr read = Floats(std::vector<float>(6, 9.0f));
    EXPECT_TRUE(Call<bool>(getData.c_str(), clip, read, 0));
    const std::vector<float> values = ValuesOf(read);
    for (size_t index = 0; index < 4; ++index)
        EXPECT_NEAR(values[index], (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f})[index], 1e-6f) << index;
    // Element 4 is the left sample of the third frame. It would be 0.75 if the odd float had been
    // stored and 9 if the read had stopped after two frames; 0 shows the clip's own silence was
    // read.
    EXPECT_EQ(values[4], 0.0f) << "the third frame was not written";
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(AudioBindingsTest, TheEchoDelayIsKeptInWholeMillisecondsWithinItsRange)
{
    Entity* entity = Entity::CreateWithComponents("echo", {"Transform"});
    Entity::AddComponentsByName(entity, {"AudioSource", "EchoFilter"});
    entities.push_back(entity);
    ScriptObjectPtr echo = WrapperOf(entity->QueryComponentByTypeRange(EchoFilter::typeRecord));
    ASSERT_NE(echo, nullptr);
    struct Case {
        float set;
        float read;
    };
    // The range is 10 to 5000. Within it the fraction is cut off, not rounded: 123.9 reads back as
    // 123. Values below it, negative ones and NaN end at 10, and large ones and infinity at 5000.
    const Case cases[] = {{123.9f, 123.0f}, {0.5f, 10.0f}, {-3.0f, 10.0f}, {7000.0f, 5000.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 10.0f}, {std::numeric_limits<float>::infinity(), 5000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Call<void>("Engine.Core.EchoFilter::SetDelay", echo, c.set);
        EXPECT_EQ(Call<float>("Engine.Core.EchoFilter::GetDelay", echo), c.read);
    }
}

TEST_F(AudioBindingsTest, APitchThatIsNotFiniteWarnsAndKeepsThePitch)
{
    AudioSource& source = Source();
    ScriptObjectPtr wrapper = WrapperOf(&source);
    const std::string setPitch = Name(AUDIO_SOURCE_CLASS, "SetPitch");
    // The last value is the smallest denormal. It is finite, yet it is refused like the infinities
    // and NaN, so the setter's check is stricter than a plain test for finiteness.
    for (float pitch : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()}) {
        SCOPED_TRACE(pitch);
        reports.Clear();
        Call<void>(setPitch.c_str(), wrapper, pitch);
        // A new source has pitch 1, and it must still be 1 after each of the four refused values.
        // The accepted 0.5 below shows that the setter does work for an ordinary value.
        EXPECT_EQ(source.GetPitch(), 1.0f);
        EXPECT_EQ(CountMode(reports, ReportMode::Warning), 1u);
    }
    Call<void>(setPitch.c_str(), wrapper, 0.5f);
    EXPECT_EQ(source.GetPitch(), 0.5f);
}

TEST_F(AudioBindingsTest, ThePlayFormsStartAtOnceOrAfterTheirDelayAndAOneShotWithoutClipDoesNothing)
{
    ScriptObjectPtr clip = GeneratedClip(48000);
    AudioSource& source = Source();
    ScriptObjectPtr wrapper = WrapperOf(&source);
    Call<void>(Name(AUDIO_SOURCE_CLASS, "SetClip").c_str(), wrapper, clip);
    manager->GetSystem()->MixFrames(1000, nullptr);  // "now" is no longer the clock's origin
    // The play forms: in seconds (PlayDelayed) or in frames at the reference rate (Play).
    struct Case {
        const char* what;
        bool inSeconds;
        float seconds;
        uint64_t frames;
        uint64_t delayFrames;  // UINT64_MAX: at once
        size_t warnings;
    };
    // The output runs at 48000 frames a second, so 0.5 s is 24000 frames. Play counts its delay at
    // 44100 a second, so 44100 frames are one second and become 48000 output frames, with one
    // warning for using that form. A negative delay starts at once, like none.
    const Case cases[] = {
        {"delayed by -1", true, -1.0f, 0, UINT64_MAX, 0},
        {"delayed by 0.5 s", true, 0.5f, 0, 24000, 0},
        {"44100 frames of delay", false, 0.0f, 44100, 48000, 1},
        {"no delay", false, 0.0f, 0, UINT64_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.Clear();
        // The clock is read before the call, and no frames are mixed until the check, so the start
        // tick must be exactly this value plus the delay. Mixing in between would break the
        // equality.
        const uint64_t now = manager->GetDSPClock();
        if (c.inSeconds)
            Call<void>(Name(AUDIO_SOURCE_CLASS, "PlayDelayed").c_str(), wrapper, c.seconds);
        else
            Call<void>(Name(AUDIO_SOURCE_CLASS, "Play").c_str(), wrapper, c.frames);
        manager->Update();
        EXPECT_TRUE(source.IsPlaying());
        // A start at once leaves the channel's start tick at 0 and does not set it to the current
        // clock. The clock was moved off 0 above, so the two can be told apart.
        EXPECT_EQ(StartTick(source), c.delayFrames == UINT64_MAX ? 0 : now + c.delayFrames);
        EXPECT_EQ(CountMode(reports, ReportMode::Warning), c.warnings);
        // The next case has to start from a stopped source, or IsPlaying() and the start tick
        // could still be those of this one.
        source.Stop(true);
    }

    reports.Clear();
    // A missing clip has to pass without a trace: no exception, no one-shot counted and no report
    // of whatever kind.
    Call<void>(Name(AUDIO_SOURCE_CLASS, "PlayOneShot").c_str(), wrapper, ScriptObjectPtr{}, 1.0f);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(source.OneShotCount(), 0u);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(AudioBindingsTest, ACustomCurveOfAnUnknownTypeOrWithoutKeysIsRefusedAndChangesNothing)
{
    AudioSource& source = Source();
    ScriptObjectPtr wrapper = WrapperOf(&source);
    const std::string setCurve = Name(AUDIO_SOURCE_CLASS, "SetCustomCurve");
    const AnimationCurve before = source.GetSpatialBlendCurve();
    struct Case {
        int32_t type;
        ScriptObjectPtr curve;
    };
    // Type 1 is the spatial blend curve, the one read back through GetSpatialBlendCurve. The first
    // two cases are refused for their type, though their curve is good; the last two have a good
    // type, but a curve without keys or no curve at all.
    const Case refused[] = {{4, Curve({0.25f})}, {-1, Curve({0.25f})}, {1, Curve({})}, {1, nullptr}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.type);
        reports.Clear();
        Call<void>(setCurve.c_str(), wrapper, c.type, c.curve);
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u);
        EXPECT_EQ(source.GetSpatialBlendCurve().keys.Size(), before.keys.Size());
    }
    reports.Clear();
    // Reading an unknown type fails in the same way as setting one: one error report and a null
    // result, with no exception.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(AUDIO_SOURCE_CLASS, "GetCustomCurve").c_str(), wrapper, 4), nullptr);
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u);

    reports.Clear();
    Call<void>(setCurve.c_str(), wrapper, 1, Curve({0.25f, 0.75f}));
    EXPECT_EQ(reports.Count(), 0u);
    ScriptObjectPtr copy = Call<ScriptObjectPtr>(Name(AUDIO_SOURCE_CLASS, "GetCustomCurve").c_str(), wrapper, 1);
    ASSERT_NE(copy, nullptr);
    const auto* record = static_cast<const AnimationCurve*>(ScriptNativeBacked::RecordOf(copy));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->keys.Size(), 2u);
    EXPECT_EQ(record->keys[1].value, 0.75f);
    EXPECT_NE(record, &source.GetSpatialBlendCurve()) << "the script object owns a copy";
}

TEST_F(AudioBindingsTest, OutputDataTakesOnlyAChannelOfTheOutputAndASourceReadsWhatItPassedOn)
{
    const int32_t channels = manager->GetSystem()->OutputChannels();
    ASSERT_GT(channels, 0);
    ScriptObjectPtr clip = GeneratedClip(48000);
    // 4096 floats are 2048 stereo frames of a constant 0.5, as many frames as are mixed further
    // down, so the samples read at the end still come from this part and not from the silence
    // after it.
    ASSERT_TRUE(Call<bool>(Name(AUDIO_CLIP_CLASS, "SetData").c_str(), clip, Floats(std::vector<float>(4096, 0.5f)), 0));
    AudioSource& source = Source();
    ScriptObjectPtr wrapper = WrapperOf(&source);
    const std::string listenerData = Name(AUDIO_LISTENER_CLASS, "GetOutputData");
    const std::string sourceData = Name(AUDIO_SOURCE_CLASS, "GetOutputData");
    // The two nearest invalid channels, one on each side: for a stereo output they are -1 and 2.
    // The call after the loop then takes the last valid one.
    for (int32_t channel : {-1, channels}) {
        SCOPED_TRACE(channel);
        Call<void>(listenerData.c_str(), Floats(std::vector<float>(256)), channel);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException");
        Call<void>(sourceData.c_str(), wrapper, Floats(std::vector<float>(256)), channel);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException");
    }
    Call<void>(listenerData.c_str(), Floats(std::vector<float>(256)), channels - 1);
    EXPECT_EQ(Raised(), "");

    Call<void>(Name(AUDIO_SOURCE_CLASS, "SetClip").c_str(), wrapper, clip);
    Call<void>(Name(AUDIO_SOURCE_CLASS, "Play").c_str(), wrapper, uint64_t(0));
    manager->Update();
    // The first query starts the source's record of what it passes on; mixing fills it.
    ScriptArrayPtr samples = Floats(std::vector<float>(256, 9.0f));
    Call<void>(sourceData.c_str(), wrapper, samples, 0);
    // Nothing has been recorded yet, so the first query gives silence. The buffer held 9 before,
    // so the zeros prove that the call wrote every element.
    EXPECT_EQ(ValuesOf(samples), std::vector<float>(256, 0.0f));
    manager->GetSystem()->MixFrames(2048, nullptr);
    Call<void>(sourceData.c_str(), wrapper, samples, 0);
    EXPECT_EQ(Raised(), "");
    const std::vector<float> heard = ValuesOf(samples);
    // A lower bound is enough to show that the clip was heard; the exact level after the source's
    // volume and panning is not tested here.
    EXPECT_GT(heard.back(), 0.1f);
    // The only source is all the output has.
    ScriptArrayPtr whole = Floats(std::vector<float>(256, 9.0f));
    Call<void>(listenerData.c_str(), whole, 0);
    // The floats must be equal bit for bit, which holds because one source plays and no frames are
    // mixed between the two reads. A second playing source, or mixing between the reads, would
    // make them differ.
    EXPECT_EQ(heard, ValuesOf(whole));
}

TEST_F(AudioBindingsTest, WithAudioDisabledEveryOutputDataCallReportsItAndStillRejectsANullArray)
{
    // The source is made while the system still runs, so the calls below meet a living source
    // whose audio has gone, not a missing object.
    ScriptObjectPtr wrapper = WrapperOf(&Source());
    // Shutting the system down takes the manager out of its slot; it goes back without a system.
    manager->Shutdown();
    SetGlobalManager(AudioManager::GlobalManagerSlot, manager);
    manager->disableAudio = 1;
    struct OutputCall {
        const char* name;
        std::function<void(ScriptArrayPtr)> call;
    };
    const std::string listenerData = Name(AUDIO_LISTENER_CLASS, "GetOutputData");
    const std::string listenerSpectrum = Name(AUDIO_LISTENER_CLASS, "GetSpectrumData");
    const std::string sourceData = Name(AUDIO_SOURCE_CLASS, "GetOutputData");
    const std::string sourceSpectrum = Name(AUDIO_SOURCE_CLASS, "GetSpectrumData");
    // The calls differ in receiver and number of arguments; each lambda hides that, so the loop
    // below passes just the array.
    const OutputCall calls[] = {
        {"listener output", [&](ScriptArrayPtr samples) { Call<void>(listenerData.c_str(), samples, 0); }},
        {"listener spectrum", [&](ScriptArrayPtr samples) { Call<void>(listenerSpectrum.c_str(), samples, 0, 0); }},
        {"source output", [&](ScriptArrayPtr samples) { Call<void>(sourceData.c_str(), wrapper, samples, 0); }},
        {"source spectrum", [&](ScriptArrayPtr samples) { Call<void>(sourceSpectrum.c_str(), wrapper, samples, 0, 0); }},
    };
    for (const OutputCall& output : calls) {
        SCOPED_TRACE(output.name);
        reports.Clear();
        ScriptArrayPtr samples = Floats(std::vector<float>(64, 9.0f));
        output.call(samples);
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u);
        EXPECT_EQ(ValuesOf(samples), std::vector<float>(64, 9.0f)) << "nothing is written without a system";
        // The error count was taken before this call, so the test says nothing about reports for a
        // null array, just that it raises even when audio is disabled.
        output.call(nullptr);
        EXPECT_EQ(RaisedKind(), "ArgumentNullException");
    }
}

TEST_F(AudioBindingsTest, ATransitionToASnapshotOfAnotherMixerRaisesNamingBoth)
{
    MixerAsset* mixer = Make<MixerAsset>();
    mixer->SetName("Music");
    MixerAsset* other = Make<MixerAsset>();
    other->SetName("Effects");
    MixerSnapshot* snapshot = Make<MixerSnapshot>();
    snapshot->SetName("Loud");
    // The snapshot refers to its mixer by instance id. Pointing it at "Effects" while the call
    // below is made on "Music" creates the mismatch under test.
    snapshot->mixer = ObjectRef{other->GetInstanceId()};
    ScriptArrayPtr snapshots = ScriptArray::New(snapshotClass, sizeof(ScriptObjectPtr), 1);
    ScriptArray::SetRef(snapshots, 0, WrapperOf(snapshot));
    Call<void>(Name(AUDIO_MIXER_CLASS, "TransitionToSnapshots").c_str(), WrapperOf(mixer), snapshots,
               Floats({1.0f}), 0.5f);
    const std::string raised = Raised();
    // The raised text holds the exception's kind and its message. The two names looked for are the
    // snapshot's and that of the mixer the call was made on; the snapshot's own mixer, "Effects",
    // is not checked.
    EXPECT_NE(raised.find("ArgumentException"), std::string::npos) << raised;
    EXPECT_NE(raised.find("Loud"), std::string::npos) << raised;
    EXPECT_NE(raised.find("Music"), std::string::npos) << raised;
}

TEST_F(AudioBindingsTest, ACaptureTextureTakesTheDefaultNameListsDevicesAndCopiesOnlyIntoAnArrayOfItsSize)
{
    // No device and an empty name: the fixed default name.
    ScriptObjectPtr unnamed = fake.NewObject(captureClass);
    Call<void>(Name(AUDIO_CAPTURE_CLASS, "Construct").c_str(), unnamed, Text(""), 0, 0, 0.0f);
    ASSERT_NE(ScriptWrapper::NativeObjectOf(unnamed), nullptr);
    objects.push_back(ScriptWrapper::NativeObjectOf(unnamed));
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(AUDIO_CAPTURE_CLASS, "GetDeviceName").c_str(), unnamed)),
              DefaultCaptureDeviceName);

    CaptureDevices::SetSyntheticDeviceEnabled(true);
    CaptureDeviceRegistry::Entries() = {{"Plugin camera", 0, 1, nullptr}};
    ScriptArrayPtr devices = Call<ScriptArrayPtr>(Name(AUDIO_CAPTURE_CLASS, "GetDevices").c_str());
    // One synthetic device and one registry entry. The checks below also fix the order: the
    // synthetic device comes first and the registry's follow.
    ASSERT_EQ(ScriptArray::Length(devices), 2u);
    // Has the layout of the device info elements as they lie in the array, one after the other, so
    // the second device is read as listed[1] from the address of the first.
    struct Element {
        ScriptStringPtr name;
        int32_t flag;
    };
    const auto* listed = reinterpret_cast<const Element*>(ScriptArray::ElementAddress(devices, 0, sizeof(Element)));
    EXPECT_EQ(TextOf(listed[0].name), CaptureDevices::SyntheticDeviceName);
    EXPECT_EQ(listed[0].flag, 0);
    EXPECT_EQ(TextOf(listed[1].name), "Plugin camera");
    EXPECT_EQ(listed[1].flag, 1);

    // A registry name is made by the registry's factory, and keeps its name.
    static int32_t factoryCalls = 0;
    // A static can be used by the factory lambda without a capture. It keeps its value between
    // runs in one process, so it is set back to 0 here for repeated runs.
    factoryCalls = 0;
    // The factory is set on the entry already in the registry. TearDown puts the saved entries
    // back, so it does not stay for later tests.
    CaptureDeviceRegistry::Entries()[0].factory = [] {
        ++factoryCalls;
        return static_cast<CaptureTexture*>(ProduceObject(&CaptureTexture::typeRecord, 0, Label50, CreateMode::Normal));
    };
    ScriptObjectPtr plugin = fake.NewObject(captureClass);
    Call<void>(Name(AUDIO_CAPTURE_CLASS, "Construct").c_str(), plugin, Text("Plugin camera"), 0, 0, 0.0f);
    ASSERT_NE(ScriptWrapper::NativeObjectOf(plugin), nullptr);
    objects.push_back(ScriptWrapper::NativeObjectOf(plugin));
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(AUDIO_CAPTURE_CLASS, "GetDeviceName").c_str(), plugin)),
              "Plugin camera");

    ScriptObjectPtr camera = fake.NewObject(captureClass);
    Call<void>(Name(AUDIO_CAPTURE_CLASS, "Construct").c_str(), camera, Text(CaptureDevices::SyntheticDeviceName),
               8, 4, 30.0f);
    auto* texture = static_cast<CaptureTexture*>(ScriptWrapper::NativeObjectOf(camera));
    ASSERT_NE(texture, nullptr);
    objects.push_back(texture);
    const std::string pixels32 = Name(AUDIO_CAPTURE_CLASS, "GetPixels32");
    reports.Clear();
    // With no array given, the call still makes and returns one when there is no picture, but
    // reports an error. A wrong array size, below, gives null instead.
    EXPECT_NE(Call<ScriptArrayPtr>(pixels32.c_str(), camera, ScriptArrayPtr{}), nullptr);
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u) << "no picture yet: nothing is copied";

    // The picture arrives in two steps: Play starts the capture and Update takes the frame. Before
    // that the texture has nothing to copy.
    Call<void>(Name(AUDIO_CAPTURE_CLASS, "Play").c_str(), camera);
    texture->Update();
    EXPECT_TRUE(Call<bool>(Name(AUDIO_CAPTURE_CLASS, "DidUpdateThisFrame").c_str(), camera));
    // These are fatal checks because the array sizes below depend on them: 8 x 4 pixels make 32
    // elements.
    ASSERT_EQ(texture->GetWidth(), 8);
    ASSERT_EQ(texture->GetHeight(), 4);
    const ScriptClassPtr colour = ScriptCore::FindEngineClass("ColorRGBA32");
    reports.Clear();
    // An array one element short is refused as a whole, with null and one error, and is not filled
    // in part.
    EXPECT_EQ(Call<ScriptArrayPtr>(pixels32.c_str(), camera, ScriptArray::New(colour, 4, 31)), nullptr);
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u);
    ScriptArrayPtr given = ScriptArray::New(colour, 4, 32);
    // An array of the right size is filled and handed back itself, so a script can use the same
    // one for each frame; passing null makes a new one of 32 elements.
    EXPECT_EQ(Call<ScriptArrayPtr>(pixels32.c_str(), camera, given), given);
    ScriptArrayPtr made = Call<ScriptArrayPtr>(pixels32.c_str(), camera, ScriptArrayPtr{});
    ASSERT_EQ(ScriptArray::Length(made), 32u);
    // The first bar of the pattern is white, opaque.
    const uint8_t* first = reinterpret_cast<const uint8_t*>(ScriptArray::ElementAddress(made, 0, 4));
    EXPECT_EQ((std::vector<uint8_t>(first, first + 4)), (std::vector<uint8_t>{255, 255, 255, 255}));
}
