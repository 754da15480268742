// The plugin-library device over the fake vendor library: the exports it binds and where, the
// libraries it refuses (missing exports, signatures not accepted, a graphics kind without a
// code), its start, and the adapters it fills the device's interface with: events, graphics
// events, node poses, device info, controllers, occlusion meshes, presence and the splash layer.

#include "modules/vr/plugin_device.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "modules/vr/plugin_device_controllers.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_tracking.h"
#include "tests/modules/vr/fake_vr_vendor_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Adds nothing to the fixture: installing, loading, call logging and result setting are all
// inherited from FakeVRVendorTest. The subclass only gives these tests a suite name of their own.
class PluginDeviceTest : public FakeVRVendorTest {};

// One required export as the header's list declares it: the table slot it belongs in and the
// symbol name looked up for it.
struct NamedExport {
    int32_t slot;
    const char* name;
};
// Turns each row of the shared export list into an initialiser, trailing comma included. The array
// therefore keeps the list's order, which is what the binding order test compares.
#define TEST_EXPORT_ROW(slot, name) NamedExport{slot, name},
const NamedExport RequiredExports[] = {VR_VENDOR_REQUIRED_EXPORTS(TEST_EXPORT_ROW)};
#undef TEST_EXPORT_ROW

TEST_F(PluginDeviceTest, TheRequiredNamesBindInTheirOrderAndTheOptionalOneToTheLastSlot)
{
    Install();
    // Value initialisation matters here: loaded starts at 0 and the entries start null, so
    // whatever is found later was put there by LoadLibrary.
    PluginDeviceEntries table{};
    ASSERT_TRUE(PluginDevice::LoadLibrary(table, VRSettings::PluginLibraryLibrary));
    EXPECT_EQ(table.loaded, 1);
    // Binding order: slots 0 to 45, then 56, 46 to 55 and 57.
    std::vector<int32_t> expectedSlots;
    // The ranges add up to 46 + 1 + 10 + 1 = 58 slots. Slot 56 sits at index 46 and pushes slots
    // 46 to 55 one place back, to indices 47 to 56; slot 57 is last at index 57.
    for (int32_t slot = 0; slot <= 45; ++slot)
        expectedSlots.push_back(slot);
    expectedSlots.push_back(56);
    for (int32_t slot = 46; slot <= 55; ++slot)
        expectedSlots.push_back(slot);
    expectedSlots.push_back(57);
    // Fatal on purpose: the loop below indexes RequiredExports by the length of expectedSlots, so
    // different lengths would read past the array.
    ASSERT_EQ(std::size(RequiredExports), expectedSlots.size());
    for (size_t index = 0; index < expectedSlots.size(); ++index) {
        SCOPED_TRACE(RequiredExports[index].name);
        EXPECT_EQ(RequiredExports[index].slot, expectedSlots[index]);
        // The address is looked up a second time through the fixture's own library handle, so a
        // name bound into the wrong slot shows up as a pointer mismatch and not just as a non-null
        // entry.
        void* exported = dlsym(library, RequiredExports[index].name);
        ASSERT_NE(exported, nullptr);
        EXPECT_EQ(table.entry[expectedSlots[index]], exported);
    }
    // Pins the length of the optional name as well as its lookup, so an edit to the macro that
    // adds or drops a character is noticed even if the fake library is changed along with it.
    EXPECT_EQ(std::strlen(VR_VENDOR_OPTIONAL_EXPORT), 20u);
    EXPECT_EQ(table.entry[VR_VENDOR_SPLASH_LAYER], dlsym(library, VR_VENDOR_OPTIONAL_EXPORT));
    // A table already loaded is not bound again.
    table.entry[0] = nullptr;
    EXPECT_TRUE(PluginDevice::LoadLibrary(table, VRSettings::PluginLibraryLibrary));
    EXPECT_EQ(table.entry[0], nullptr);
}

TEST_F(PluginDeviceTest, AMissingRequiredExportIsNamedAndRefusesButAMissingOptionalOneDoesNot)
{
    // What one library should lead to: whether it loads, how many missing-entry warnings it gives
    // and whether the optional splash slot ends up bound.
    struct Case {
        const char* library;
        bool loads;
        size_t warnings;
        bool splash;
    };
    for (const Case& row : {Case{FAKE_VR_VENDOR_WITHOUT_RECENTER, false, 1, true},
                            Case{FAKE_VR_VENDOR_WITHOUT_SPLASH, true, 0, false}}) {
        SCOPED_TRACE(row.library);
        Install(row.library);
        ReportCapture reports;
        PluginDeviceEntries table{};
        // Called directly on a local table first, so that the bound entries can be examined even
        // when loading is refused. Load() further down repeats the attempt through the device.
        EXPECT_EQ(PluginDevice::LoadLibrary(table, VRSettings::PluginLibraryLibrary), row.loads);
        EXPECT_EQ(table.loaded, row.loads ? 1 : 0);
        EXPECT_EQ(reports.CountContaining({"has no entry VendorVRRecenter"}), row.warnings);
        // The total has to equal the number of missing-entry warnings, so a report of any other
        // kind fails the row too. For the library without the splash export both are 0.
        EXPECT_EQ(reports.Count(), row.warnings) << "the optional export is not reported";
        EXPECT_EQ(table.entry[VR_VENDOR_SPLASH_LAYER] != nullptr, row.splash);
        // Binding went on past the missing name.
        EXPECT_NE(table.entry[VR_VENDOR_CONTROLLER_STATE], nullptr);
        EXPECT_EQ(Load() != nullptr, row.loads);
        // Ends the row even where Load() answered null, so that the next Install begins without
        // the previous library.
        Unload();
    }
}

TEST_F(PluginDeviceTest, ALibraryWhoseSignatureIsNotAcceptedIsRefusedWithAnErrorReportBeforeItIsBound)
{
    // How the library is signed, whether a trust root stays configured, and the status word the
    // report has to carry for that combination.
    struct Case {
        Signing signing;
        bool trustConfigured;
        const char* status;
    };
    // Without a configured root (the default), no library is accepted.
    for (const Case& row : {Case{Signing::Unsigned, true, "NoSignatureFile"},
                            Case{Signing::Altered, true, "SignatureMismatch"},
                            Case{Signing::FourCertificates, true, "NotThreeCertificates"},
                            Case{Signing::Signed, false, "TrustAnchorUnreadable"}}) {
        SCOPED_TRACE(row.status);
        Install(FAKE_VR_VENDOR, row.signing);
        // The last row has a correctly signed library and takes away the trust instead, which
        // shows that a good signature alone is not enough.
        if (!row.trustConfigured)
            PluginDevice::SetTrust({});
        ReportCapture reports;
        PluginDeviceEntries table{};
        EXPECT_FALSE(PluginDevice::LoadLibrary(table, VRSettings::PluginLibraryLibrary));
        // The table was zeroed above, so a single non-null entry would mean that symbols were
        // bound before the signature was decided on.
        for (void* entry : table.entry)
            EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(Load(), nullptr);
        // Two reports are expected because the library was tried twice: once by LoadLibrary on the
        // local table and once by Load().
        EXPECT_EQ(reports.CountContaining({"not signed by an accepted vendor", row.status}), 2u);
        // Only the signature reports have to be errors. Others captured during Load() may have
        // another mode, hence the filter on the text.
        for (const ReportCapture::Entry& entry : reports.Reports()) {
            if (entry.text.find("not signed") != std::string::npos) {
                EXPECT_NE(entry.mode & ReportMode::Error, 0u);
            }
        }
        EXPECT_TRUE(Calls().empty()) << "nothing of the library ran";
        Unload();
        // Trust is set through a static call and would outlast this row, so the fixture's root and
        // accepted names are put back whether or not the row removed them.
        PluginDevice::SetTrust({SigningTest::Pem(chain.root), {SigningTest::StandardNames()}});
    }
}

// Install is left out here, so the configured plugin name has no file to find. The first half
// checks the report of a direct load, the second that the manager falls through to the next
// configured name.
TEST_F(PluginDeviceTest, AMissingLibraryIsAWarningAndTheNextNameIsTried)
{
    ReportCapture reports;
    PluginDeviceEntries table{};
    EXPECT_FALSE(PluginDevice::LoadLibrary(table, VRSettings::PluginLibraryLibrary));
    // Counted before the manager starts, so the one report can only come from the direct
    // LoadLibrary call above.
    EXPECT_EQ(reports.CountContaining({VRSettings::PluginLibraryLibrary, "not in the plugin folder"}), 1u);
    // The order is the point: the plugin library is named first and fails, and split screen, named
    // second, must become the current device.
    Configure({VRSettings::PluginLibraryName, VRSettings::SplitScreenName});
    StartManager({});
    VRProviders::RegisterBuiltIns();
    VRManager::EnsureDeviceLoaded();
    ASSERT_NE(VRManager::GetCurrentDevice(), nullptr);
    EXPECT_EQ(std::string(VRManager::GetCurrentDevice()->GetProvider().name), VRSettings::SplitScreenName);
}

TEST_F(PluginDeviceTest, GraphicsKindsMapToTheirCodesAndAKindWithoutOneRefusesAfterTheLibraryLoaded)
{
    // A graphics kind by its number and the code handed to the library for it; code 0 means the
    // kind has none.
    struct Case {
        int32_t kind;
        int32_t code;
    };
    // Several kinds may share a code, as 8 and 11 both give 2. Kinds 4, 0 and 21 stand for those
    // without one.
    for (const Case& row : {Case{1, 3}, Case{2, 5}, Case{8, 2}, Case{11, 2}, Case{17, 1}, Case{18, 6}, Case{4, 0},
                            Case{0, 0}, Case{21, 0}})
        EXPECT_EQ(PluginDevice::GraphicsCode(row.kind), row.code) << "kind " << row.kind;

    Install();
    // This is kind 4 of the rows above, as the report text below confirms. Its code is 0, so the
    // device must refuse it.
    UseGraphicsKind(GraphicsDeviceType::Null);
    ReportCapture reports;
    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(reports.CountContaining({"does not run on graphics device kind 4"}), 1u);
    // Neither a signature report nor a missing-entry report was made, so the refusal came from the
    // graphics kind and not from an earlier step. The empty initialise log then shows that the
    // library was never started.
    EXPECT_EQ(reports.CountContaining({"not signed"}) + reports.CountContaining({"has no entry"}), 0u)
        << "the library loaded";
    EXPECT_TRUE(CallsOf(VR_VENDOR_INITIALISE).empty());
}

TEST_F(PluginDeviceTest, TheLibraryStartsWithItsCodeScalesAndGraphicsStepInOrder)
{
    // For one graphics kind: the slots called first and in which order, the code given to
    // initialise, the flag given to the graphics step and the mirror mode expected in the
    // interface.
    struct Case {
        GraphicsDeviceType kind;
        std::vector<int32_t> startSlots;
        int32_t code;
        int32_t graphicsFlag;
        int32_t mirrorMode;
    };
    const std::vector<int32_t> withoutProbe = {VR_VENDOR_INITIALISE, VR_VENDOR_SET_EYE_TEXTURE_SCALE,
                                               VR_VENDOR_SET_VIEWPORT_SCALE, VR_VENDOR_INITIALISE_GRAPHICS,
                                               VR_VENDOR_NATIVE_POINTER, VR_VENDOR_FRAME_EVENT,
                                               VR_VENDOR_FIELD_OF_VIEW};
    std::vector<int32_t> withProbe = withoutProbe;
    // The first kind asks the library for availability before initialising it; OpenGLCore goes
    // straight to initialise. The rest of the sequence is the same for both.
    withProbe.insert(withProbe.begin(), VR_VENDOR_IS_AVAILABLE);
    for (const Case& row : {Case{GraphicsDeviceType::OpenGLFamilyLevel1, withProbe, 2, 1, 0},
                            Case{GraphicsDeviceType::OpenGLCore, withoutProbe, 1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(row.kind));
        UseGraphicsKind(row.kind);
        Install();
        ReportCapture reports;
        VRDevice* device = Load();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(reports.CountContaining({"VR vendor library", "fake vendor library starting"}), 1u)
            << "the library's log reaches the engine's";
        const std::vector<int32_t> slots = CalledSlots();
        // Fatal because the next line builds a vector from the first startSlots.size() elements
        // and would run past the end of a shorter log.
        ASSERT_GE(slots.size(), row.startSlots.size());
        // Only the beginning of the log is compared: loading makes further calls after these
        // steps, such as announcing the eye textures.
        EXPECT_EQ(std::vector<int32_t>(slots.begin(), slots.begin() + row.startSlots.size()), row.startSlots);
        EXPECT_EQ(CallsOf(VR_VENDOR_INITIALISE)[0].arguments[0], row.code);
        EXPECT_EQ(CallsOf(VR_VENDOR_INITIALISE_GRAPHICS)[0].arguments[0], row.graphicsFlag);
        EXPECT_EQ(CallsOf(VR_VENDOR_NATIVE_POINTER)[0].arguments[0], 1);
        EXPECT_EQ(CallsOf(VR_VENDOR_FRAME_EVENT)[0].arguments[0], 0);
        const VRDeviceInterface& table = device->GetInterface();
        EXPECT_EQ(table.mirrorMode, row.mirrorMode);
        EXPECT_EQ(table.stereoMode, 2);
        EXPECT_EQ(table.graphicsFlushMode, 1);
        EXPECT_EQ(table.suppliesFieldOfView, 1);
        // Four flags checked at once: each is expected to be 1, which makes the sum 4.
        EXPECT_EQ(table.tracking + table.flag151 + table.useAspect + table.flag153, 4);
        EXPECT_NE(table.nativePointer, nullptr);
        EXPECT_EQ(device->IsPresent(), true);
        Unload();
        // Read after Unload, so the fake's call log outlives the device. Expecting exactly one
        // shutdown in both rows also relies on the log starting afresh for each row.
        EXPECT_EQ(CallsOf(VR_VENDOR_SHUTDOWN).size(), 1u);
    }
}

TEST_F(PluginDeviceTest, AStartStepThatDoesNotAnswerOneRefusesAndShutsAStartedLibraryDown)
{
    // The start step made to fail and how often shutdown must be called afterwards. It is 0 only
    // for initialise itself, since a library that never started has nothing to shut down.
    struct Case {
        int32_t slot;
        size_t shutdowns;
    };
    for (const Case& row : {Case{VR_VENDOR_INITIALISE, 0}, Case{VR_VENDOR_SET_EYE_TEXTURE_SCALE, 1},
                            Case{VR_VENDOR_SET_VIEWPORT_SCALE, 1}, Case{VR_VENDOR_INITIALISE_GRAPHICS, 1}}) {
        SCOPED_TRACE(testing::Message() << "slot " << row.slot);
        Install();
        // Has to come between Install and Load: the library must be there to take the result, and
        // Load is what runs the start steps.
        SetResult(row.slot, 0);
        ReportCapture reports;
        EXPECT_EQ(Load(), nullptr);
        EXPECT_EQ(reports.CountContaining({"The VR vendor library failed to"}), 1u);
        EXPECT_EQ(CallsOf(VR_VENDOR_SHUTDOWN).size(), row.shutdowns);
        // A refused start must leave no running device behind, so the static presence query
        // answers 0.
        EXPECT_EQ(PluginDevice::IsPresent(), 0);
        Unload();
    }
}

// ---- Adapters ----------------------------------------------------------------------------------

TEST_F(PluginDeviceTest, GraphicsEventsReachTheirEntriesAndOtherCodesAnswerCodeMinusOne)
{
    Install();
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    // Each entry gets an answer that names its slot, 100 plus the slot number. An answer of 130
    // can thus only have come through slot 30.
    for (int32_t slot : {VR_VENDOR_GRAPHICS_QUERY, VR_VENDOR_GRAPHICS_QUERY_VALUE, VR_VENDOR_FIRST_EYE_FRAME,
                         VR_VENDOR_END_EYE, VR_VENDOR_PRE_RENDER})
        SetResult(slot, 100 + slot);
    // An event code with its value, the slot it should reach and the answer the caller should get
    // back.
    struct Case {
        int32_t code;
        uint32_t value;
        int32_t slot;  // -1: no entry
        int32_t answer;
    };
    // Code 6 chooses its entry by the value: 1 goes to slot 11 like code 5, and 0 goes to slot 10
    // like code 4. Codes 0, 3, 7 and 9 have no entry and answer -1, 2, 6 and 8 without calling the
    // library.
    for (const Case& row : {Case{1, 7, 30, 130}, Case{2, 7, 31, 131}, Case{4, 0, 10, 110}, Case{5, 3, 11, 111},
                            Case{6, 1, 11, 111}, Case{6, 0, 10, 110}, Case{8, 9, 29, 129}, Case{0, 5, -1, -1},
                            Case{3, 5, -1, 2}, Case{7, 5, -1, 6}, Case{9, 0, -1, 8}}) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " value " << row.value);
        // Loading has already filled the log, so each row is judged by how much the log grows.
        const size_t before = Calls().size();
        EXPECT_EQ(device->GetInterface().graphicsEvent(row.code, row.value), row.answer);
        const std::vector<FakeVRVendorCall> calls = Calls();
        if (row.slot < 0) {
            EXPECT_EQ(calls.size(), before);
            continue;
        }
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().slot, row.slot);
        // The plain query is left out of the argument check; the other mapped entries must receive
        // the event's value as their first argument.
        if (row.slot != VR_VENDOR_GRAPHICS_QUERY) {
            EXPECT_EQ(calls.back().arguments[0], int32_t(row.value));
        }
    }
}

TEST_F(PluginDeviceTest, ScaleEventsReachTheLibraryWithinTheirLimitsAndAreSentAgainAtTheNextFrame)
{
    Install();
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRDeviceInterface& table = device->GetInterface();
    // Collects the scale calls logged from a given position on, as slot and value pairs in call
    // order. Other calls in between are skipped, so the expectations below concern the two scales
    // alone.
    auto floats = [this](size_t from) {
        std::vector<std::pair<int32_t, float>> sent;
        const std::vector<FakeVRVendorCall> calls = Calls();
        for (size_t index = from; index < calls.size(); ++index)
            if (calls[index].slot == VR_VENDOR_SET_EYE_TEXTURE_SCALE || calls[index].slot == VR_VENDOR_SET_VIEWPORT_SCALE)
                sent.emplace_back(calls[index].slot, calls[index].value);
        return sent;
    };
    using Sent = std::vector<std::pair<int32_t, float>>;
    constexpr int32_t Eye = VR_VENDOR_SET_EYE_TEXTURE_SCALE;
    constexpr int32_t View = VR_VENDOR_SET_VIEWPORT_SCALE;
    size_t mark = Calls().size();
    // Events carry a 32-bit integer, so a float travels as its bit pattern. A plain conversion
    // would deliver the integer 5 and not the bits of 5.0f.
    table.event(int32_t(VREvent::EyeTextureScaleChanged), std::bit_cast<uint32_t>(5.0f));
    // 5.0 is cut to the upper limit of 2.0. Both scales are sent, the unchanged one first and the
    // changed one last; the viewport event below shows the same with the roles swapped.
    EXPECT_EQ(floats(mark), (Sent{{View, 1.0f}, {Eye, 2.0f}}));
    mark = Calls().size();
    table.event(int32_t(VREvent::FirstEyeViewportScale), std::bit_cast<uint32_t>(0.01f));
    // 0.01 is raised to the lower limit of 0.1, while the eye scale goes out again as the limited
    // 2.0, not the 5.0 first asked for.
    EXPECT_EQ(floats(mark), (Sent{{Eye, 2.0f}, {View, 0.1f}}));
    mark = Calls().size();
    table.event(int32_t(VREvent::BeginFrame), 41);
    EXPECT_EQ(floats(mark), (Sent{{Eye, 2.0f}, {View, 0.1f}})) << "dirty scales go again";
    EXPECT_EQ(CallsOf(VR_VENDOR_FRAME_EVENT).back().arguments[0], 41);
    mark = Calls().size();
    table.event(int32_t(VREvent::BeginFrame), 42);
    EXPECT_TRUE(floats(mark).empty()) << "and only once";
    // Both frame events end in the same library entry and pass their value through, 41 and 42 at
    // the beginning and 43 at the end.
    table.event(int32_t(VREvent::EndFrame), 43);
    EXPECT_EQ(CallsOf(VR_VENDOR_FRAME_EVENT).back().arguments[0], 43);
    table.event(int32_t(VREvent::Recenter), 0);
    EXPECT_EQ(CalledSlots().back(), VR_VENDOR_RECENTER);
}

TEST_F(PluginDeviceTest, NodePosesTurnIntoTheEnginesHandednessAndHandsAnswerTheirTrackingState)
{
    Install();
    const auto setPose = Control<FakeVRVendorSetPoseControl>(FAKE_VR_VENDOR_SET_POSE);
    // All components differ in size, so a swapped axis or a wrong sign in the conversion cannot go
    // unnoticed.
    const VRVendorPose pose{{0.1f, 0.2f, 0.3f, 0.9f}, {1.0f, 2.0f, 3.0f}};
    // Library node 2 gets no pose because no type maps to it: types 0 and 1 are asked for as they
    // are, while types 2, 3 and 4 become nodes 3, 4 and 5.
    for (int32_t node : {0, 1, 3, 4, 5})
        setPose(node, &pose);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRDeviceInterface& table = device->GetInterface();
    // A node type with its expected name, the validity and tracking answers the library is set to
    // give, and which parts of the pose should reach the record.
    struct Case {
        int32_t type;
        const char* name;
        int32_t valid, tracked;
        bool position, rotation;
    };
    // The left eye keeps its whole pose although both answers are 0. For the others, valid and
    // tracked gives both parts, tracked alone gives only the rotation, and valid alone gives
    // neither.
    for (const Case& row : {Case{0, VRTracking::LeftEyeName, 0, 0, true, true},
                            Case{1, VRTracking::RightEyeName, 1, 1, true, true},
                            Case{2, VRTracking::LeftHandName, 1, 1, true, true},
                            Case{3, VRTracking::RightHandName, 0, 1, false, true},
                            Case{4, VRSettings::PluginTrackedObjectName, 1, 0, false, false}}) {
        SCOPED_TRACE(row.name);
        // Only the hands and the third object ask validity and tracking (of node type + 1); the
        // eyes are read as they are.
        SetResult(VR_VENDOR_NODE_POSE_VALID, row.valid);
        SetResult(VR_VENDOR_NODE_TRACKED, row.tracked);
        VRNodeRecord record{};
        // The node is answered with 1 even where neither part of the pose is usable; such a record
        // holds a zero position and the identity rotation.
        ASSERT_EQ(table.nodePose(row.type, &record), 1);
        EXPECT_STREQ(record.name, row.name);
        EXPECT_EQ(CallsOf(VR_VENDOR_NODE_POSE).back().arguments[0], row.type < 2 ? row.type : row.type + 1);
        // Changing handedness flips the z axis: the position's z turns negative, and the
        // rotation's x and y change sign while z and w stay.
        const float position[3] = {1.0f, 2.0f, -3.0f};
        const float rotation[4] = {-0.1f, -0.2f, 0.3f, 0.9f};
        const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int32_t axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(record.position[axis], row.position ? position[axis] : 0.0f);
        for (int32_t axis = 0; axis < 4; ++axis)
            EXPECT_FLOAT_EQ(record.rotation[axis], row.rotation ? rotation[axis] : identity[axis]);
    }
    // Types run from 0 to 4. One past either end must be answered with 0 and not passed on as a
    // record.
    VRNodeRecord none{};
    EXPECT_EQ(table.nodePose(5, &none), 0);
    EXPECT_EQ(table.nodePose(-1, &none), 0);
}

TEST_F(PluginDeviceTest, DeviceInfoTakesTheLibrarysSizesFieldOfViewAndRenderedArea)
{
    Install();
    const VRVendorRenderedArea area{10, 20, 1000, 1200, 1200};
    // Set before Load so that the area is already there when the device fills in its interface,
    // which the checks below read directly.
    Control<FakeVRVendorSetRenderedAreaControl>(FAKE_VR_VENDOR_SET_RENDERED_AREA)(&area);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    const VRDeviceInterface& table = device->GetInterface();
    EXPECT_STREQ(table.modelName, "Fake Vendor Headset");
    EXPECT_EQ(table.eyeTextureWidth, 1200);
    EXPECT_EQ(table.eyeTextureHeight, 1300);
    EXPECT_EQ(table.textureLayouts, VR_LAYOUT_SEPARATE);
    EXPECT_EQ(table.textureSetCount, 2);
    // The library's angle is in radians and the interface's in degrees: 1.5 becomes about 85.94.
    EXPECT_NEAR(table.fieldOfView, 1.5f * 180.0f / 3.14159265f, 1e-3f);
    // The aspect is a ratio of the tangents of half angles, 0.75 being half of the 1.5 above. It
    // comes to about 1.105, where dividing the angles themselves would give about 1.067.
    EXPECT_NEAR(table.aspect, std::tan(0.8f) / std::tan(0.75f), 1e-5f);
    EXPECT_EQ(table.useMirrorCrop, 1);
    // The crop is expressed as fractions of the 1200 x 1300 eye texture: offset, then extent.
    EXPECT_FLOAT_EQ(table.mirrorCrop[0], 10.0f / 1200.0f);
    // The vertical offset is counted from the opposite edge: 1300 - 1200 - 20 leaves 80 rows,
    // about 0.062 of the height. Using the 20 directly would move the crop.
    EXPECT_FLOAT_EQ(table.mirrorCrop[1], (1300.0f - 1200.0f - 20.0f) / 1300.0f);
    EXPECT_FLOAT_EQ(table.mirrorCrop[2], 1000.0f / 1200.0f);
    EXPECT_FLOAT_EQ(table.mirrorCrop[3], 1200.0f / 1300.0f);
}

TEST_F(PluginDeviceTest, EyeTexturesAreAnnouncedWhenMadeAndWhenReleased)
{
    Install();
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    // Two sets of a texture per eye, 1200 x 1300 each.
    std::vector<std::array<int32_t, 4>> created;
    for (const FakeVRVendorCall& call : CallsOf(VR_VENDOR_EYE_TEXTURE_CREATED))
        created.push_back({call.arguments[0], call.arguments[1], call.arguments[2], call.arguments[3]});
    // The order counts as well as the content: the first argument changes fastest, so both
    // textures of set 0 are announced before those of set 1.
    EXPECT_EQ(created, (std::vector<std::array<int32_t, 4>>{
                           {0, 0, 1200, 1300}, {1, 0, 1200, 1300}, {0, 1, 1200, 1300}, {1, 1, 1200, 1300}}));
    EXPECT_TRUE(CallsOf(VR_VENDOR_EYE_TEXTURE_RELEASED).empty());
    Unload();
    std::vector<std::array<int32_t, 2>> released;
    // The releases are read after Unload and must name the same four textures in the order in
    // which they were created.
    for (const FakeVRVendorCall& call : CallsOf(VR_VENDOR_EYE_TEXTURE_RELEASED))
        released.push_back({call.arguments[0], call.arguments[1]});
    EXPECT_EQ(released, (std::vector<std::array<int32_t, 2>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

TEST_F(PluginDeviceTest, AnOcclusionMeshWhoseIndicesPassItsPointsDrawsNothingWithOneReport)
{
    Install();
    // One device serves all rows. The report is limited to one per device, so loading inside the
    // loop would change the expected report counts.
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    struct Case {
        int32_t points, count;
        int32_t expected;
        size_t reports;
    };
    // Row order matters: 9 indices for 6 points is the first bad mesh and uses up the single
    // report, so 3 indices for 2 points later draws nothing silently. A negative count draws
    // nothing either.
    for (const Case& row : {Case{6, 6, 6, 0}, Case{0, 0, 0, 0}, Case{6, 9, 0, 1}, Case{6, -3, 0, 0}, Case{2, 3, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << row.points << " points, " << row.count << " indices");
        Control<FakeVRVendorSetOcclusionMeshControl>(FAKE_VR_VENDOR_SET_OCCLUSION_MESH)(row.points, row.count);
        ReportCapture reports;
        const float* vertices = nullptr;
        const int32_t* indices = nullptr;
        // Starts at -1, a value no row expects, so a call that left the count unwritten would fail
        // even where 0 is the right answer.
        int32_t count = -1;
        device->GetInterface().occlusionMesh(1, &vertices, &indices, &count);
        EXPECT_EQ(count, row.expected);
        EXPECT_EQ(vertices != nullptr, row.expected > 0);
        EXPECT_EQ(CallsOf(VR_VENDOR_OCCLUSION_MESH).back().arguments[0], 1);
        // The report is made once for the device: later bad meshes report nothing new.
        EXPECT_EQ(reports.CountContaining({"occlusion mesh"}), row.reports);
    }
}

TEST_F(PluginDeviceTest, PresenceFollowsTheAvailabilityTestTheLibraryChooses)
{
    // The graphics kind, which of the two availability tests the library chooses, what each test
    // answers, and the presence that should follow.
    struct Case {
        GraphicsDeviceType kind;
        int32_t second, available, secondAvailable;
        int32_t present;
    };
    // In the OpenGLCore rows the two tests disagree, so the result shows which one was followed:
    // the first when second is 0, the other when it is 1. The last row is present although every
    // answer is 0, so that kind does not depend on the tests.
    for (const Case& row : {Case{GraphicsDeviceType::OpenGLCore, 0, 1, 0, 1}, Case{GraphicsDeviceType::OpenGLCore, 0, 0, 1, 0},
                            Case{GraphicsDeviceType::OpenGLCore, 1, 1, 0, 0}, Case{GraphicsDeviceType::OpenGLCore, 1, 0, 1, 1},
                            Case{GraphicsDeviceType::OpenGLFamilyLevel2, 0, 0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(row.kind) << " second " << row.second << " available "
                                        << row.available << "/" << row.secondAvailable);
        UseGraphicsKind(row.kind);
        Install();
        ASSERT_NE(Load(), nullptr);
        // The answers are set once the device is running, so they bear on the presence query and
        // not on whether the start succeeds.
        SetResult(VR_VENDOR_USES_SECOND_AVAILABILITY, row.second);
        SetResult(VR_VENDOR_IS_AVAILABLE, row.available);
        SetResult(VR_VENDOR_SECOND_AVAILABILITY, row.secondAvailable);
        EXPECT_EQ(PluginDevice::IsPresent(), row.present);
        if (row.second == 1) {
            EXPECT_EQ(CallsOf(VR_VENDOR_SECOND_AVAILABILITY).back().arguments[0], 9);
        }
        Unload();
    }
    EXPECT_EQ(PluginDevice::IsPresent(), 0) << "no state after the device went";
}

TEST_F(PluginDeviceTest, TheAdapterAndAudioEndpointsComeFromTheLibrary)
{
    Install();
    EXPECT_EQ(PluginDevice::AudioOutputId(), nullptr) << "no device yet";
    // Unlike the audio endpoints, the adapter can be asked for before any device is loaded.
    const void* adapter = PluginDevice::AdapterQuery();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(adapter)[0], 0xAD);
    SetResult(VR_VENDOR_IS_AVAILABLE, 0);
    EXPECT_EQ(PluginDevice::AdapterQuery(), nullptr) << "no headset, no adapter";
    // Availability is given back before Load; the adapter was only to be withheld while no headset
    // answered.
    SetResult(VR_VENDOR_IS_AVAILABLE, 1);
    ASSERT_NE(Load(), nullptr);
    ASSERT_NE(PluginDevice::AudioOutputId(), nullptr);
    // The first byte is enough to tell the fake's answers apart: output, input and adapter each
    // begin with a different one.
    EXPECT_EQ(static_cast<const uint8_t*>(PluginDevice::AudioOutputId())[0], 0x0A);
    EXPECT_EQ(static_cast<const uint8_t*>(PluginDevice::AudioInputId())[0], 0x1A);
    // The running device answers with the library it bound and checked: the file's signature is
    // not read again.
    ASSERT_TRUE(FileSystem::DeleteFile((libraryPath + ".sig").c_str()));
    // With the signature file gone, another check would end like the NoSignatureFile case above
    // and give no adapter. A non-null answer therefore shows that the bound library was used.
    adapter = PluginDevice::AdapterQuery();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(adapter)[0], 0xAD);
}

TEST_F(PluginDeviceTest, TheSplashLayerIsShownAndRemovedThroughTheOptionalEntryOnly)
{
    struct Case {
        const char* library;
        bool withSplash;
    };
    for (const Case& row : {Case{FAKE_VR_VENDOR, true}, Case{FAKE_VR_VENDOR_WITHOUT_SPLASH, false}}) {
        SCOPED_TRACE(row.library);
        Install(row.library);
        VRDevice* device = Load();
        ASSERT_NE(device, nullptr);
        VRDeviceInterface& table = device->GetInterface();
        const float position[3] = {1.0f, 2.0f, 3.0f};
        const float size[2] = {4.0f, 5.0f};
        // Only the address of this local is used, as a texture handle that the fake must hand back
        // unchanged.
        int texture = 0;
        const bool shown = table.placeSplash(&texture, position, size) != 0;
        uint32_t layer = 0;
        void* handle = nullptr;
        float values[VR_VENDOR_SPLASH_SHOW_VALUES] = {};
        const auto lastSplash = Control<FakeVRVendorLastSplashControl>(FAKE_VR_VENDOR_LAST_SPLASH);
        // Without the optional export the interface still offers both splash functions: placing
        // answers 0, removing does nothing, and no call is logged.
        if (!row.withSplash) {
            EXPECT_FALSE(shown);
            table.removeSplash();
            EXPECT_TRUE(CallsOf(VR_VENDOR_SPLASH_LAYER).empty());
        } else {
            EXPECT_TRUE(shown);
            ASSERT_EQ(lastSplash(&layer, &handle, values), VR_VENDOR_SPLASH_SHOW_VALUES);
            EXPECT_EQ(layer, VR_VENDOR_SPLASH_LAYER_SHOWN);
            EXPECT_EQ(handle, &texture);
            // The position with its z sign turned, as for node poses, followed by the size and a
            // closing 1.
            const std::vector<float> eye = {1.0f, 2.0f, -3.0f, 4.0f, 5.0f, 1.0f};
            // The shown layer is compared in four runs: values 0 to 5 are fixed, 6 to 11 hold the
            // placement, 12 to 16 are fixed again and 17 to 22 repeat the same placement.
            EXPECT_EQ(std::vector<float>(values, values + 6), (std::vector<float>{0, 0, 0, 0, 0, 1.0f}));
            EXPECT_EQ(std::vector<float>(values + 6, values + 12), eye);
            EXPECT_EQ(std::vector<float>(values + 12, values + 17), (std::vector<float>{0, 0, 0, 0, 1.0f}));
            EXPECT_EQ(std::vector<float>(values + 17, values + 23), eye);
            table.removeSplash();
            // Removing sends a shorter layer of 13 values, so the buffer sized for showing is
            // reused and only its first part is compared.
            ASSERT_EQ(lastSplash(&layer, &handle, values), VR_VENDOR_SPLASH_REMOVE_VALUES);
            EXPECT_EQ(layer, VR_VENDOR_SPLASH_LAYER_REMOVED);
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(std::vector<float>(values, values + VR_VENDOR_SPLASH_REMOVE_VALUES),
                      (std::vector<float>{0, 0, 0, 0, 0, 1.0f, 0, 0, -1.0f, 0, 0, 0, 0}));
        }
        Unload();
    }
}

// ---- Controllers -------------------------------------------------------------------------------

VRControllerSlot UnreportedSlot()
{
    // Builds a slot with an empty name and 255 in each axis and button. Since 0 is a real reading,
    // 255 lets the tests tell a control reported as idle from one that Fill never touched.
    VRControllerSlot slot;
    std::memset(slot.name, 0, sizeof(slot.name));
    for (float& axis : slot.axes)
        axis = 255.0f;
    std::memset(slot.buttons, 255, sizeof(slot.buttons));
    return slot;
}

// Covers how slots are packed and how axis 2 is formed. Present hands take slots from 0 upward
// without gaps, and axis 2 joins the two triggers only when both hands are there.
TEST(PluginDeviceControllersTest, OnlyTheSecondHandFillsTheFirstSlotAndItsTriggerAxisIsNotSummed)
{
    VRVendorControllerState remote{};
    VRVendorControllerState hands{};
    hands.presence = VR_VENDOR_PRESENT_SECOND_HAND;
    hands.values[0] = 0.25f;  // the first hand's trigger, not reported
    hands.values[1] = 0.4f;
    VRControllerSlot slots[VR_MAX_CONTROLLERS];
    for (VRControllerSlot& slot : slots)
        slot = UnreportedSlot();
    EXPECT_EQ(PluginDeviceControllers::Fill(remote, hands, slots, VR_MAX_CONTROLLERS), 1);
    EXPECT_STREQ(slots[0].name, VRTracking::RightHandName);
    // The second hand's 0.4 stands alone. The 0.25 left in the absent first hand must not leak in,
    // or axis 2 would read 0.15.
    EXPECT_FLOAT_EQ(slots[0].axes[2], 0.4f);
    EXPECT_FLOAT_EQ(slots[0].axes[9], 0.4f);
    EXPECT_STREQ(slots[1].name, "");

    hands.presence = VR_VENDOR_PRESENT_FIRST_HAND | VR_VENDOR_PRESENT_SECOND_HAND;
    EXPECT_EQ(PluginDeviceControllers::Fill(remote, hands, slots, VR_MAX_CONTROLLERS), 2);
    EXPECT_STREQ(slots[0].name, VRTracking::LeftHandName);
    EXPECT_STREQ(slots[1].name, VRTracking::RightHandName);
    for (int32_t index = 0; index < 2; ++index)
        EXPECT_FLOAT_EQ(slots[index].axes[2], -0.25f + 0.4f) << "both hands: the two triggers summed";
    // Three slots' worth of room is not assumed: with both hands present and a count of 1, filling
    // stops after the first.
    EXPECT_EQ(PluginDeviceControllers::Fill(remote, hands, slots, 1), 1) << "no slot past the count";
}

TEST(PluginDeviceControllersTest, TheRemoteAndEachHandsFieldsComeFromTheirBits)
{
    VRVendorControllerState remote{};
    remote.presence = VR_VENDOR_PRESENT_REMOTE;
    remote.wordA = (1u << 20) | (1u << 18) | (1u << 16);
    VRVendorControllerState hands{};
    hands.presence = VR_VENDOR_PRESENT_FIRST_HAND | VR_VENDOR_PRESENT_SECOND_HAND;
    hands.buttons = (1u << 8) | (1u << 12) | (1u << 4) | (1u << 3);
    hands.triggers = (1u << 1) | (1u << 2);
    hands.wordA = (1u << 9) | (1u << 20) | (1u << 2);
    // Values run from 0.1 to 0.8, one per index, so an expected axis value tells its source: 0.5
    // is values[4], and -0.6 is values[5] with its sign turned.
    for (int32_t index = 0; index < 8; ++index)
        hands.values[index] = 0.1f * float(index + 1);
    VRControllerSlot slots[VR_MAX_CONTROLLERS];
    for (VRControllerSlot& slot : slots)
        slot = UnreportedSlot();
    // All three are present, so the order becomes visible: the remote takes slot 0 and the two
    // hands follow.
    ASSERT_EQ(PluginDeviceControllers::Fill(remote, hands, slots, VR_MAX_CONTROLLERS), 3);
    const VRControllerSlot& pad = slots[0];
    const VRControllerSlot& first = slots[1];
    const VRControllerSlot& second = slots[2];
    EXPECT_STREQ(pad.name, PluginDeviceControllers::RemoteName);
    EXPECT_EQ(pad.buttons[0], 1);
    EXPECT_EQ(pad.buttons[1], 0);
    EXPECT_FLOAT_EQ(pad.axes[5], -1.0f);
    EXPECT_FLOAT_EQ(pad.axes[6], 1.0f);
    EXPECT_EQ(pad.buttons[2], 255);

    struct Button {
        const VRControllerSlot* slot;
        int32_t button;
        uint8_t state;
    };
    // Three states are told apart: 1 pressed, 0 reported but not pressed, and 255 never written.
    // Button 0 shows the last two, as the second hand reports it and the first does not.
    for (const Button& row : {Button{&first, 12, 1}, Button{&first, 13, 0}, Button{&first, 14, 1},
                              Button{&first, 3, 1}, Button{&first, 7, 1}, Button{&first, 2, 0},
                              Button{&second, 15, 1}, Button{&second, 19, 1}, Button{&second, 10, 0},
                              Button{&second, 9, 1}, Button{&second, 0, 0}, Button{&first, 0, 255}})
        EXPECT_EQ(row.slot->buttons[row.button], row.state) << row.slot->name << " button " << row.button;
    struct Axis {
        const VRControllerSlot* slot;
        int32_t axis;
        float value;
    };
    // Axis 2 is -0.1 + 0.2 = 0.1 for both hands. Axes 12 to 15 are expected at exactly 0 or 1,
    // while axis 5 of the second hand keeps its 255 because no hand reports it.
    for (const Axis& row : {Axis{&first, 12, 0.0f}, Axis{&first, 14, 1.0f}, Axis{&first, 0, 0.5f},
                            Axis{&first, 1, -0.6f}, Axis{&first, 8, 0.1f}, Axis{&first, 10, 0.3f},
                            Axis{&second, 13, 1.0f}, Axis{&second, 15, 0.0f}, Axis{&second, 3, 0.7f},
                            Axis{&second, 4, -0.8f}, Axis{&second, 9, 0.2f}, Axis{&second, 11, 0.4f},
                            Axis{&first, 2, 0.1f}, Axis{&second, 2, 0.1f}, Axis{&second, 5, 255.0f}})
        EXPECT_NEAR(row.slot->axes[row.axis], row.value, 1e-6f) << row.slot->name << " axis " << row.axis;
}

// Checks the same filling through the device's interface: the two states are now fetched from the
// library, not built by the test.
TEST_F(PluginDeviceTest, TheControllerPollReadsTheRemoteAndTheHandsFromTheLibrary)
{
    Install();
    VRVendorControllerState hands{};
    hands.presence = VR_VENDOR_PRESENT_SECOND_HAND;
    hands.values[1] = 0.5f;
    Control<FakeVRVendorSetControllersControl>(FAKE_VR_VENDOR_SET_CONTROLLERS)(VR_VENDOR_CONTROLLERS_HANDS, &hands);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRControllerSlot slots[VR_MAX_CONTROLLERS];
    for (VRControllerSlot& slot : slots)
        slot = UnreportedSlot();
    device->GetInterface().controllerPoll(slots, VR_MAX_CONTROLLERS);
    const std::vector<FakeVRVendorCall> polls = CallsOf(VR_VENDOR_CONTROLLER_STATE);
    // Guards the size() - 2 below, which would wrap round on a shorter log. Only the last two
    // polls are looked at, so earlier ones do not matter.
    ASSERT_GE(polls.size(), 2u);
    EXPECT_EQ(polls[polls.size() - 2].arguments[0], VR_VENDOR_CONTROLLERS_REMOTE);
    EXPECT_EQ(polls.back().arguments[0], VR_VENDOR_CONTROLLERS_HANDS);
    // No remote was set up, so the second hand moves up into slot 0, and its lone trigger of 0.5
    // is axis 2 unchanged.
    EXPECT_STREQ(slots[0].name, VRTracking::RightHandName);
    EXPECT_FLOAT_EQ(slots[0].axes[2], 0.5f);
}

}  // namespace
