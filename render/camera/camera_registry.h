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
// Until the camera's culling and render steps exist, each loop runs the renderer scene's
// steps around every camera and the per-camera callback. Main thread; one process-wide
// registry, emptied at the render library's start and stop.

#include <cstdint>
#include <vector>

class Camera;

class CameraRegistry {
public:
    // Called after each camera a display loop rendered (and for a stereo camera that rendered
    // nothing), with the camera.
    using CameraCallback = void (*)(Camera& camera, void* userData);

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

    bool AnyCameraWantsMotionVectors() const;
    void StorePreviousViewProjections();
    // Every on-screen camera whose aspect follows its viewport recomputes it.
    void RefreshAspects();

    const std::vector<int32_t>& GetOnscreenCameras() const { return onscreen; }
    const std::vector<int32_t>& GetOffscreenCameras() const { return offscreen; }
    // Forgets every camera and pending change and the current camera.
    void Clear();

private:
    static void Erase(std::vector<int32_t>& list, int32_t id);
    void Insert(std::vector<int32_t>& list, Camera& camera);
    // The camera of each entry of the list as it stood when the walk began.
    template <class Visit>
    void ForEachCamera(const std::vector<int32_t>& list, Visit&& visit) const;

    int32_t currentCameraId = 0;
    std::vector<int32_t> onscreen;
    std::vector<int32_t> offscreen;
    std::vector<int32_t> pendingAdditions;
    std::vector<int32_t> pendingRemovals;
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
