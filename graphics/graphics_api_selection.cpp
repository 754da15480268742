/*
 * Turns command-line options into a device request and makes the graphics device from it. The
 * options are read into one file-level selection, at the latest by the first device creation, and
 * stay there until they are read again or reset. Creation joins that selection with the caller's
 * flags, tries device types one after another through the replaceable creation entry and takes the
 * first device that is not null. A device that is not secondary is then registered before the id
 * maps, active target and frame hook are set up. The shared state has no lock.
 */
#include "graphics/graphics_api_selection.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/log/report.h"
#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "graphics/device_resource_id_map.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "objects/build_configuration.h"
#include "runtime/frame_hook_table.h"
#include "runtime/project_settings.h"

namespace {

// Indexed by device type, so the order matters. A name too many does not compile, but one too few
// leaves a null pointer at the end.
constexpr const char* DeviceTypeNames[GraphicsDeviceTypeCount] = {
    "Device type 0", "Back end 1",      "Back end 2",      "Device type 3",   "Null",          "Device type 5",
    "Device type 6", "Device type 7",   "OpenGL family 1", "Device type 9",   "Device type 10", "OpenGL family 2",
    "Device type 12", "Device type 13", "Device type 14",  "Device type 15",  "Device type 16", "OpenGL core",
    "Back end 18",   "Device type 19",  "Device type 20",  "Back end 21",
};

GraphicsApiSelection selection;
// Kept apart from the selection because a command line without device options leaves the selection
// at its defaults, yet still counts as read.
bool selectionRead = false;
// Not part of the selection: reading the options again leaves it alone, and only
// ResetGraphicsApiSelection puts it back to 0 without an option.
int32_t rendererMode = 0;

bool Has(const char* option) { return CommandLine::HasOption(option); }

void Request(int32_t type, int32_t level)
{
    selection.requestedType = type;
    selection.apiLevel = level;
}

// The decimal integer at the start of the text, as strtol reads it, clamped to 32 bits.
int32_t ToInteger(const CoreString& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Clamped before the cast because long can be wider than 32 bits: 4294967297 becomes
    // 2147483647 here, where a bare cast would give 1.
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

bool IsListed(const DynamicArray<int32_t>& list, int32_t type)
{
    return std::find(list.begin(), list.end(), type) != list.end();
}

// The project's device types; empty before the build configuration is loaded.
const DynamicArray<int32_t>* ProjectList()
{
    const BuildConfiguration* configuration = BuildConfiguration::Get();
    // Points into the configuration itself and is null, not an empty array, without one, so
    // callers test it first.
    return configuration != nullptr ? &configuration->graphicsApis : nullptr;
}

// Looks the entry up on each attempt, so a replaced entry takes effect from the next try.
GraphicsDevice* TryType(int32_t type, uint32_t flags)
{
    return GetGraphicsDeviceCreationEntry()(static_cast<GraphicsDeviceType>(type), flags);
}

uint32_t WithSingleQueueBit(int32_t type, uint32_t flags)
{
    return GraphicsDeviceTypeNeedsSingleQueue(type) ? flags | GraphicsCreationFlag::SingleQueue : flags;
}

// Runs at each device creation, secondary ones included. It changes nothing without the option or
// while there are no project settings; a value other than the two mode words leaves rendererMode
// as it was.
void ApplyRendererModeOption()
{
    if (!Has(GraphicsCommandLineOption::RendererMode))
        return;
    ProjectSettings* settings = GetProjectSettings();
    if (settings == nullptr)
        return;
    const CoreString value = CommandLine::GetOptionValue(GraphicsCommandLineOption::RendererMode);
    if (value == RendererModeWord::Mode0) {
        settings->graphicsOptionFlag = 1;
        rendererMode = 0;
    } else if (value == RendererModeWord::Mode1) {
        settings->graphicsOptionFlag = 1;
        rendererMode = 1;
    } else {
        settings->graphicsOptionFlag = value != RendererModeWord::Off ? 1 : 0;
    }
}

// The fatal-error path of device creation: reported, and written to stderr for a run whose log
// goes nowhere; start-up then fails through its normal path.
void ReportNoGraphicsDevice()
{
    ReportAt(NoGraphicsDeviceMessage, ReportMode::Error);
    std::fprintf(stderr, "%s\n", NoGraphicsDeviceMessage);
}

}  // namespace

void SelectGraphicsApiFromCommandLine()
{
    namespace Option = GraphicsCommandLineOption;
    selection = GraphicsApiSelection{};
    selectionRead = true;
    // The first match wins, so mode 0 beats mode 2, which beats mode 1; with none of them the mode
    // stays -1.
    if (Has(Option::ThreadingMode0))
        selection.threadingMode = 0;
    else if (Has(Option::ThreadingMode2))
        selection.threadingMode = 2;
    else if (Has(Option::ThreadingMode1))
        selection.threadingMode = 1;

    if (Has(Option::NullDevice))
        Request(static_cast<int32_t>(GraphicsDeviceType::Null), selection.apiLevel);
    if (Has(Option::DeviceType1))
        Request(1, selection.apiLevel);
    for (int32_t index = 0; index < 8; ++index) {
        if (Has(Option::CoreLevels[index])) {
            Request(17, 5 + index);
            break;
        }
        // Reached at index 7 only when none of the eight explicit levels was given, so an explicit
        // level beats the two latest options: level 5 together with latest stays at 5.
        if (index == 7 && (Has(Option::CoreLatest[0]) || Has(Option::CoreLatest[1])))
            Request(17, 12);
    }
    if (Has(Option::DeviceType8))
        Request(8, 1);
    constexpr int32_t FamilyLevelValues[4] = {2, 3, 4, 4};
    for (int32_t index = 0; index < 4; ++index) {
        if (Has(Option::FamilyLevels[index])) {
            Request(11, FamilyLevelValues[index]);
            break;
        }
    }
    // Passing the stored level back changes the type alone. With api17-level-07 and api-type-02
    // both given, the selection ends as type 2 with level 7.
    if (Has(Option::DeviceType2))
        Request(2, selection.apiLevel);
    if (Has(Option::DeviceType18))
        Request(18, selection.apiLevel);
    if (Has(Option::ExtraDeviceFlag))
        selection.extraDeviceFlag = true;
    if (Has(Option::DeviceType21))
        Request(21, selection.apiLevel);
    if (Has(Option::Adapter)) {
        // Tells an explicit adapter 0 from no option at all, since both leave zeros in the array.
        selection.adapterGiven = true;
        selection.adapter[0] = selection.adapter[1] = ToInteger(CommandLine::GetOptionValue(Option::Adapter));
    }
}

const GraphicsApiSelection& GetGraphicsApiSelection() { return selection; }

const char* GetGraphicsDeviceTypeName(int32_t type)
{
    return IsKnownGraphicsDeviceType(type) ? DeviceTypeNames[type] : UnknownGraphicsDeviceTypeName;
}

bool GraphicsDeviceTypeNeedsSingleQueue(int32_t type)
{
    // Type 0 and values beyond the table, such as 22 or -1, answer true before the switch is
    // reached.
    if (type < 1 || type > 21)
        return true;
    switch (type) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 15:
    case 18:
    case 19: return true;
    default: return false;
    }
}

uint32_t GraphicsThreadingFlags(int32_t threadingMode, uint32_t processorCount, bool interactive)
{
    if (threadingMode == 1)
        return GraphicsCreationFlag::Threaded;
    if (threadingMode == 2)
        return 0;
    // With mode -1, eight processors and an interactive run this gives 1, and mode 0 makes it 5. A
    // processor count of 0, which the standard library returns when it cannot tell, counts as a
    // single processor.
    uint32_t flags = processorCount > 1 && interactive ? GraphicsCreationFlag::Threaded : 0;
    if (threadingMode == 0)
        flags |= GraphicsCreationFlag::SingleQueue;
    return flags;
}

int32_t GetGraphicsRendererMode() { return rendererMode; }

void ResetGraphicsApiSelection()
{
    selection = GraphicsApiSelection{};
    selectionRead = false;
    rendererMode = 0;
}

GraphicsDevice* CreateGraphicsDeviceFromProjectList(uint32_t flags)
{
    const DynamicArray<int32_t>* list = ProjectList();
    if (list == nullptr)
        return nullptr;
    for (int32_t type : *list) {
        // The single-queue bit is added to a copy for each type, so it does not carry over to the
        // next one: with flags 1 and the list 18, 17, type 18 is tried with 5 and type 17 with 1.
        if (GraphicsDevice* device = TryType(type, WithSingleQueueBit(type, flags)))
            return device;
    }
    return nullptr;
}

GraphicsDevice* CreateGraphicsDevice(uint32_t flags)
{
    if (!selectionRead)
        SelectGraphicsApiFromCommandLine();
    ApplyRendererModeOption();
    const bool secondary = (flags & GraphicsCreationFlag::Secondary) != 0;
    if (!secondary)
        GlobalCallbacks::Get().Invoke<GlobalList::DeviceAboutToBeCreated>();

    uint32_t word = GraphicsThreadingFlags(selection.threadingMode, std::thread::hardware_concurrency(),
                                           CommandLine::IsInteractive());
    // The caller's bits are only added, so a caller can switch threading on but cannot switch off
    // what the selection chose.
    word |= flags;
    if (selection.extraDeviceFlag)
        word |= GraphicsCreationFlag::ExtraDevice;

    GraphicsDevice* device = nullptr;
    const int32_t requested = selection.requestedType;
    if (IsKnownGraphicsDeviceType(requested)) {
        LogInfo("Graphics device requested: %s", GetGraphicsDeviceTypeName(requested));
        // The null device skips the list check, so a headless run works whatever the project
        // lists.
        if (requested != static_cast<int32_t>(GraphicsDeviceType::Null)) {
            static const DynamicArray<int32_t> noList(Label68);
            const DynamicArray<int32_t>& list = ProjectList() != nullptr ? *ProjectList() : noList;
            // Type 18 also passes when the project lists only type 2.
            const bool listed = IsListed(list, requested) || (requested == 18 && IsListed(list, 2));
            if (!listed) {
                char message[160];
                std::snprintf(message, sizeof(message), "The graphics device %s is not available in this build",
                              GetGraphicsDeviceTypeName(requested));
                ReportAt(message, ReportMode::Error);
                // An unlisted request ends creation here, without trying the fallbacks below. With
                // the ignore option the error is still reported, but the type is tried.
                if (!Has(GraphicsCommandLineOption::IgnoreProjectList))
                    return nullptr;
            }
        }
        // The bit stays in word for the fallbacks too: a request for type 18 that yields no device
        // turns 1 into 5, and the project's list is then tried with 5.
        word = WithSingleQueueBit(requested, word);
        device = TryType(requested, word);
    }
    // A requested type that gave no device falls through to here, so the result may be of another
    // type than the one asked for.
    if (device == nullptr)
        device = CreateGraphicsDeviceFromProjectList(word);
    if (device == nullptr)
        device = TryType(2, word);
    if (device == nullptr)
        device = TryType(1, word);
    if (device == nullptr) {
        ReportNoGraphicsDevice();
        return nullptr;
    }

    // Done before FinishSetup, so the callbacks it raises run with the real device already set.
    if (!secondary)
        SetRealGraphicsDevice(device);
    // Runs for a secondary device as well, because the capability record is shared by the whole
    // process; its callbacks are raised then too.
    GetGraphicsCaps().FinishSetup();
    if (secondary)
        return device;
    CreateDeviceResourceIdMap();
    CreateTextureIdMap();
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    FrameHookTable::Get().FillHook(FrameHookSlot::GraphicsDeviceFrame, &GraphicsFrameHook, GraphicsDeviceHookFiller);
    return device;
}

void GraphicsFrameHook()
{
    // A thread without a device makes this a no-op.
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->FrameHook();
}
