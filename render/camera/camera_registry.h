#pragma once
// CameraRegistry: every camera that takes part in rendering, in render order, and the camera
// rendering now (the current camera). Cameras without a target texture are on-screen, the
// others off-screen; each list ascends by depth, cameras of equal depth in the order they
// were added. The frame's rendering step renders the off-screen list once, then the on-screen
// cameras of each active display.
//
// While a render loop runs the lists never change: additions and removals asked for from
// inside the loop (script callbacks, events) are recorded and applied when it ends, so a
// camera disabled during the loop may still render later in it and one enabled during it
// renders from the next loop on. List entries are instance ids resolved through the instance
// map only (never loaded: a load during a render is refused), and an id that no longer
// resolves is skipped.
//
// Beside the cameras it keeps the projectors in ascending render queue (equal queues in the
// order they were added) and the render-object listeners.
//
// Until the camera's culling and render steps exist, each loop runs the renderer scene's
// steps around every camera and the per-camera callback. Main thread; one process-wide
// registry, emptied at the render library's start and stop.

#include <cstdint>
#include <vector>

#include "render/camera/render_object_listener.h"

class Camera;
class Projector;
class RenderTexture;
struct RenderSurface;

struct ProjectorEntry {
    int32_t queue = 0;
    Projector* projector = nullptr;
};

class CameraRegistry {
public:
    // Called after each camera a display loop rendered (and for a stereo camera that rendered
    // nothing), with the camera.
    using CameraCallback = void (*)(Camera& camera, void* userData);

    CameraRegistry();
    ~CameraRegistry();
    CameraRegistry(const CameraRegistry&) = delete;
    CameraRegistry& operator=(const CameraRegistry&) = delete;

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void ApplyPendingChanges();

    void RenderOffscreenCameras();
    void RenderDisplayCameras(int32_t displayIndex, CameraCallback callback = nullptr, void* userData = nullptr);
    bool IsRendering() const { return rendering != 0; }

    // The culling and render of one camera, and the stereo render of a stereo camera, which
    // the render pipeline installs; a loop without them runs only the scene's steps and the
    // callback around each camera.
    void SetRenderSteps(CameraCallback render, CameraCallback stereo, void* userData);

    // Each camera's one-frame renderers go after its render in either loop; this deletes the
    // scene's, then every camera's (off-screen first), once the frame is drawn.
    void ClearOneFrameRenderers();

    bool AnyCameraWantsMotionVectors() const;
    void StorePreviousViewProjections();
    // Every on-screen camera whose aspect follows its viewport recomputes it.
    void RefreshAspects();

    // A render texture let go of a surface: every off-screen, then every on-screen camera
    // hears it (Camera::OnSurfaceReleased).
    void OnSurfaceReleased(const RenderSurface* surface, const RenderTexture* texture);
    // A render texture is being destroyed: every off-screen camera hears it, and the one that
    // drew into it goes back to the screen.
    void OnRenderTextureDestroyed(const RenderTexture* texture);

    // The projector goes after every entry of a lower or equal queue; removal erases each of
    // its entries.
    void AddProjector(Projector& projector, int32_t queue);
    void RemoveProjector(Projector& projector);
    const std::vector<ProjectorEntry>& GetProjectors() const { return projectors; }

    // Links the listener at the end of the list (taking it out of any list first).
    void AddRenderObjectListener(RenderObjectListener& listener);
    // Calls every listener once, in list order. A listener may unlink itself or another one
    // from its call; one linked during the walk is called from the next walk on.
    void RunRenderObjectCallbacks();

    const std::vector<int32_t>& GetOnscreenCameras() const { return onscreen; }
    const std::vector<int32_t>& GetOffscreenCameras() const { return offscreen; }
    // Forgets every camera, pending change, projector and the current camera, and unlinks
    // every render-object listener.
    void Clear();

private:
    static void Erase(std::vector<int32_t>& list, int32_t id);
    void Insert(std::vector<int32_t>& list, Camera& camera);
    void UnlinkRenderObjectListeners();
    // The camera of each entry of the list as it stood when the walk began.
    template <class Visit>
    void ForEachCamera(const std::vector<int32_t>& list, Visit&& visit) const;

    int32_t currentCameraId = 0;
    std::vector<int32_t> onscreen;
    std::vector<int32_t> offscreen;
    std::vector<int32_t> pendingAdditions;
    std::vector<int32_t> pendingRemovals;
    std::vector<ProjectorEntry> projectors;
    ListNode renderObjectListeners;
    uint8_t rendering = 0;
    CameraCallback renderStep = nullptr;
    CameraCallback stereoStep = nullptr;
    void* renderStepData = nullptr;
};

// The process-wide registry.
CameraRegistry* GetCameraRegistry();

// The render order of a projector: its material's render queue, with 2501 in place of the
// geometry queue 2000 and for a projector without a material (a negative queue).
int32_t ProjectorRenderQueue(int32_t materialQueue);
