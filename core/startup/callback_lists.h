#pragma once
// The numbered callback lists of the engine, each with the one function type its listeners
// have and its raiser passes: the lists of GlobalCallbacks and the four of ModuleCallbacks.
// Every list number of the engine is declared here and nowhere else, so two libraries cannot
// pick one number, and a listener of another type does not compile (GlobalCallbacks::Register,
// ModuleCallbacks::Register). A list without an entry here has no raiser yet; it takes no
// listener until its entry is written.
//
// Each entry is X(number, name, (parameters)); a listener registered with user data takes it
// as a first void* parameter before these.

#include <cstdint>

#include "core/log/report.h"

class ActiveLightList;
class Camera;
struct CameraLightParams;
class LoadQueue;
class MarkingContext;
class RendererNode;
class Scene;
struct Matrix4x4f;
struct ModuleCallbacks;
struct RenderableList;
struct VisibleIndexList;

// clang-format off
#define ENGINE_GLOBAL_CALLBACK_LISTS(X) \
    /* a scene was activated in single mode */ \
    X(0, SceneActivatedSingle, ()) \
    /* the script assemblies have been loaded */ \
    X(1, AssembliesLoaded, ()) \
    /* a loaded scene is being unloaded */ \
    X(2, SceneUnloaded, (int32_t sceneHandle)) \
    /* the objects of the replaced scenes were destroyed */ \
    X(3, SceneObjectsDestroyed, ()) \
    /* the background-job worker woke; raised on the worker's thread */ \
    X(4, BackgroundWorkerWoke, ()) \
    /* a scene's loaded objects are about to receive, and have received, their load calls */ \
    X(5, SceneIntegrating, (int32_t sceneHandle, LoadQueue* queue, int32_t mode)) \
    X(6, SceneIntegrated, (int32_t sceneHandle, LoadQueue* queue, int32_t mode)) \
    /* during an unreferenced-object collection: listeners mark the objects they hold */ \
    X(7, UnreferencedObjectMarking, (MarkingContext* context)) \
    /* a scene-change clean-up begins */ \
    X(8, SceneCleanupBegins, ()) \
    /* end of start-up phase 1 */ \
    X(10, Phase1Done, ()) \
    /* a graphics device is about to be chosen and created */ \
    X(11, DeviceAboutToBeCreated, ()) \
    /* graphics and the global managers are ready */ \
    X(12, GraphicsAndManagersReady, ()) \
    /* end of start-up phase 2 */ \
    X(13, Phase2Done, ()) \
    /* after the graphics capability test */ \
    X(14, GraphicsCapsReady, ()) \
    /* object teardown begins; between its passes */ \
    X(15, ObjectTeardownBegins, ()) \
    X(16, BetweenTeardownPasses, ()) \
    /* the audio output's configuration or device changed */ \
    X(22, AudioConfigurationChanged, (bool deviceChanged)) \
    /* the analytics session changed: state (0 stopped, 1 started, 2 paused, 3 resumed), the \
       session id and the accumulated milliseconds, each as low and high word */ \
    X(23, AnalyticsSessionChanged, (int32_t state, uint32_t idLow, uint32_t idHigh, uint32_t msLow, uint32_t msHigh)) \
    /* pause and focus changes */ \
    X(24, ApplicationPaused, (bool paused)) \
    /* quitting was accepted */ \
    X(26, QuitAccepted, ()) \
    /* carries the listener that empties the global renderer scene */ \
    X(31, ReleaseRendererScene, ()) \
    /* the first scene is about to start */ \
    X(32, FirstSceneStarting, ()) \
    /* a camera begins a render, before its pre-render message */ \
    X(33, CameraWillRender, (Camera* camera)) \
    /* a camera is about to render on demand (not for kind-4 cameras) */ \
    X(34, CameraWillRenderNow, (Camera* camera)) \
    /* per culled camera: its five visible lists and the five renderable lists they index */ \
    X(35, CameraVisibleLists, (const VisibleIndexList* visibleLists, const RenderableList* renderableLists)) \
    /* one list per renderer kind, 36 + kind for kinds 0 to 9: nodes of that kind for one camera \
       (its visible ones, or one node drawing itself); kind 6, the polyline renderer's, is 42 */ \
    X(36, RendererKind0Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(37, RendererKind1Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(38, RendererKind2Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(39, RendererKind3Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(40, RendererKind4Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(41, RendererKind5Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(42, PolylineRenderEvent, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(43, RendererKind7Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(44, RendererKind8Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    X(45, RendererKind9Event, (RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)) \
    /* a log message was dispatched; raised on the reporting thread */ \
    X(46, LogMessageDispatched, (const char* message, const char* stackTrace, LogType type, bool isMainThread)) \
    /* the active scene changed */ \
    X(47, ActiveSceneChanged, (Scene* previous, Scene* next)) \
    /* per camera, after its visible lights of one local type (0 spot, 2 point): listeners append \
       records and raise the counter by the number they append */ \
    X(48, AddCameraLights, (const CameraLightParams* params, Camera* camera, ActiveLightList* lights, int32_t* counter, int32_t type)) \
    /* the light probe data changed: a probe asset was read, written or edited */ \
    X(49, LightProbeDataChanged, ()) \
    /* a graphics device event for the native plugins */ \
    X(50, PluginDeviceEvent, (int32_t eventType))

#define ENGINE_MODULE_CALLBACK_LISTS(X) \
    /* engine core start-up, after every class is registered */ \
    X(0, ModuleInitialise, ()) \
    /* the script runtime start, when it registers its native calls */ \
    X(1, NativeBindingRegistration, ()) \
    /* engine shut-down, after the class clean-ups */ \
    X(2, ModuleShutdown, ()) \
    /* right after the module static initialisers */ \
    X(3, AfterStaticInitialisers, (ModuleCallbacks* moduleCallbacks))
// clang-format on

// The 51 lists of GlobalCallbacks, 0 to 50.
enum class GlobalList : int32_t {
#define ENGINE_GLOBAL_LIST_NAME(number, name, parameters) name = number,
    ENGINE_GLOBAL_CALLBACK_LISTS(ENGINE_GLOBAL_LIST_NAME)
#undef ENGINE_GLOBAL_LIST_NAME
};
inline constexpr int32_t GlobalListCount = 51;

// The four lists of ModuleCallbacks.
enum class ModuleList : int32_t {
#define ENGINE_MODULE_LIST_NAME(number, name, parameters) name = number,
    ENGINE_MODULE_CALLBACK_LISTS(ENGINE_MODULE_LIST_NAME)
#undef ENGINE_MODULE_LIST_NAME
};
inline constexpr int32_t ModuleListCount = 4;

// The function type of a list's listeners, void(parameters); undefined for a number without an
// entry.
template <GlobalList list>
struct GlobalListSignature;
template <ModuleList list>
struct ModuleListSignature;

#define ENGINE_GLOBAL_LIST_SIGNATURE(number, name, parameters) \
    template <>                                                \
    struct GlobalListSignature<GlobalList::name> {             \
        using Type = void parameters;                          \
    };
ENGINE_GLOBAL_CALLBACK_LISTS(ENGINE_GLOBAL_LIST_SIGNATURE)
#undef ENGINE_GLOBAL_LIST_SIGNATURE

#define ENGINE_MODULE_LIST_SIGNATURE(number, name, parameters) \
    template <>                                                \
    struct ModuleListSignature<ModuleList::name> {             \
        using Type = void parameters;                          \
    };
ENGINE_MODULE_CALLBACK_LISTS(ENGINE_MODULE_LIST_SIGNATURE)
#undef ENGINE_MODULE_LIST_SIGNATURE

namespace CallbackListNumbers {
// Each number once, and inside its table.
template <int32_t count>
constexpr bool AreDistinctBelow(const int32_t (&numbers)[count], int32_t limit)
{
    for (int32_t i = 0; i < count; ++i) {
        if (numbers[i] < 0 || numbers[i] >= limit)
            return false;
        for (int32_t j = 0; j < i; ++j)
            if (numbers[j] == numbers[i])
                return false;
    }
    return true;
}
#define ENGINE_CALLBACK_LIST_NUMBER(number, name, parameters) number,
inline constexpr int32_t Global[] = {ENGINE_GLOBAL_CALLBACK_LISTS(ENGINE_CALLBACK_LIST_NUMBER)};
inline constexpr int32_t Module[] = {ENGINE_MODULE_CALLBACK_LISTS(ENGINE_CALLBACK_LIST_NUMBER)};
#undef ENGINE_CALLBACK_LIST_NUMBER
static_assert(AreDistinctBelow(Global, GlobalListCount), "a GlobalCallbacks list number is taken twice or out of range");
static_assert(AreDistinctBelow(Module, ModuleListCount), "a ModuleCallbacks list number is taken twice or out of range");
}  // namespace CallbackListNumbers
