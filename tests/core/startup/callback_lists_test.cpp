/*
 * Pins the numbers of the callback lists and checks that a raised list reaches its listeners. The
 * table is compared with the enum, so a renumbered list fails here before listeners and raisers
 * disagree. The call test works on the process-wide callbacks object, so it removes its two
 * listeners and compares the count with the one it found.
 */
#include "core/startup/callback_lists.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"

namespace {

// The numbers that listeners and raisers across the engine agree on.
struct NumberedList {
    GlobalList list;
    int32_t number;
};
// The numbers have gaps, such as 9 and 17 to 21: the table holds 40 entries for 51 numbers.
constexpr NumberedList GlobalNumbers[] = {
    {GlobalList::SceneActivatedSingle, 0},  {GlobalList::AssembliesLoaded, 1},
    {GlobalList::SceneUnloaded, 2},         {GlobalList::SceneObjectsDestroyed, 3},
    {GlobalList::BackgroundWorkerWoke, 4},  {GlobalList::SceneIntegrating, 5},
    {GlobalList::SceneIntegrated, 6},       {GlobalList::UnreferencedObjectMarking, 7},
    {GlobalList::SceneCleanupBegins, 8},    {GlobalList::Phase1Done, 10},
    {GlobalList::DeviceAboutToBeCreated, 11}, {GlobalList::GraphicsAndManagersReady, 12},
    {GlobalList::Phase2Done, 13},           {GlobalList::GraphicsCapsReady, 14},
    {GlobalList::ObjectTeardownBegins, 15}, {GlobalList::BetweenTeardownPasses, 16},
    {GlobalList::AudioConfigurationChanged, 22}, {GlobalList::AnalyticsSessionChanged, 23},
    {GlobalList::ApplicationPaused, 24},    {GlobalList::QuitAccepted, 26},
    {GlobalList::ReleaseRendererScene, 31}, {GlobalList::FirstSceneStarting, 32},
    {GlobalList::CameraWillRender, 33},     {GlobalList::CameraWillRenderNow, 34},
    {GlobalList::CameraVisibleLists, 35},
    {GlobalList::RendererKind0Event, 36},   {GlobalList::RendererKind1Event, 37},
    {GlobalList::RendererKind2Event, 38},   {GlobalList::RendererKind3Event, 39},
    {GlobalList::RendererKind4Event, 40},   {GlobalList::RendererKind5Event, 41},
    {GlobalList::PolylineRenderEvent, 42},  {GlobalList::RendererKind7Event, 43},
    {GlobalList::RendererKind8Event, 44},   {GlobalList::RendererKind9Event, 45},
    {GlobalList::LogMessageDispatched, 46},
    {GlobalList::ActiveSceneChanged, 47},   {GlobalList::AddCameraLights, 48},   {GlobalList::LightProbeDataChanged, 49},
    {GlobalList::PluginDeviceEvent, 50},
};

TEST(CallbackListsTest, EveryListKeepsItsNumber)
{
    // Fails when a list is added to CallbackListNumbers::Global but not to the table, which the
    // loop alone would not notice.
    EXPECT_EQ(std::size(GlobalNumbers), std::size(CallbackListNumbers::Global));
    for (const NumberedList& entry : GlobalNumbers)
        EXPECT_EQ(static_cast<int32_t>(entry.list), entry.number);
    // One more than the highest number, 50, so the gaps count too.
    EXPECT_EQ(GlobalCallbacks::ListCount, 51);
    EXPECT_EQ(static_cast<int32_t>(ModuleList::ModuleInitialise), 0);
    EXPECT_EQ(static_cast<int32_t>(ModuleList::NativeBindingRegistration), 1);
    EXPECT_EQ(static_cast<int32_t>(ModuleList::ModuleShutdown), 2);
    EXPECT_EQ(static_cast<int32_t>(ModuleList::AfterStaticInitialisers), 3);
}

std::vector<int32_t> events;
void Plain(int32_t eventType) { events.push_back(eventType); }
// The user data must point to an int32_t that is alive when the list is invoked. Adding it marks
// the events of this listener: 1000 + 7 = 1007.
void WithUserData(void* userData, int32_t eventType) { events.push_back(*static_cast<int32_t*>(userData) + eventType); }

TEST(CallbackListsTest, AListCallsPlainAndUserDataListenersWithItsArguments)
{
    events.clear();
    int32_t offset = 1000;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The list may already have listeners, so the test compares with this count and not with zero.
    const uint32_t before = callbacks[GlobalList::PluginDeviceEvent].Count();
    callbacks.Register<GlobalList::PluginDeviceEvent>(&Plain);
    callbacks.RegisterWithUserData<GlobalList::PluginDeviceEvent>(&WithUserData, &offset);
    callbacks.Invoke<GlobalList::PluginDeviceEvent>(7);
    // Names the same function and user data pointer as the registration. The offset is a local, so
    // this listener must be gone before the test returns.
    callbacks.Unregister<GlobalList::PluginDeviceEvent>(&WithUserData, &offset);
    callbacks.Unregister<GlobalList::PluginDeviceEvent>(&Plain);
    EXPECT_EQ(events, (std::vector<int32_t>{7, 1007}));
    EXPECT_EQ(callbacks[GlobalList::PluginDeviceEvent].Count(), before);
}

}  // namespace
