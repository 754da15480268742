#pragma once
// The culling step of a camera whose culling parameters are set: the scene-cull jobs, the jobs
// that collect the visible renderers someone wants to hear about, the light culling with its
// shadowed-light records, and, on the main thread, the notifications: GlobalCallbacks list 35
// with the visible lists, the visibility message to every visible renderer whose entry asks for
// it, and lists 36 to 45 with the visible nodes of each renderer kind that has listeners.
//
// Notification jobs: one job reads which kinds have listeners (after the scene cull), then one
// job per visible list cuts it into slices whose jobs each keep their own positions; the
// combine step alone appends to the results' receivers and per-kind arrays, in visible-list
// order (list 0 first, slices in order). The main thread reads them only after the
// notification fence.

#include <cstdint>

class Camera;
class CameraCullingResults;
struct CullingParameters;

// True once the step ran (the cull is complete).
bool RunCameraCulling(Camera& camera, CameraCullingResults& results);
void StartNotificationJobs(CameraCullingResults& results);
void DeliverCullingNotifications(Camera& camera, CameraCullingResults& results);
void SendVisibilityMessages(CameraCullingResults& results);

// Lights: the directional records, then the local ones after their culling jobs; without
// lights and without a list-48 listener only the main-light and directional-shadows bytes are
// cleared.
void CullLights(Camera& camera, CameraCullingResults& results);
// A shadowed-light record for each visible light in [first, end) that is in view, wants shadows
// and whose light has a shadow type; every other light of the range gets index -1.
void AddShadowedLightRecords(CameraCullingResults& results, int32_t first, int32_t end);
// The records of the visible local lights, unless the rendering path is 0.
void AddLocalShadowedLightRecords(CameraCullingResults& results);
