/*
 * Runs the command buffers attached to one numbered camera event, preparing them before executing
 * them with the same global values and node queue.
 */
#include "render/camera/camera_events.h"

#include "graphics/shaders/global_shader_properties.h"
#include "render/camera/camera.h"
#include "render/command_buffer_event_lists.h"

void RunCameraEvent(Camera& camera, int32_t event, GlobalShaderProperties& globals, RenderNodeQueue& queue)
{
    CommandBufferEventLists& events = camera.GetCommandBufferEvents();
    // With three event lists, events 0 to 2 run and 3 returns here.
    if (events.GetEventCount() <= event)
        return;
    events.PrepareEvent(event, globals, queue);
    events.ExecuteEvent(event, globals, queue);
}

void RunCameraEvent(Camera& camera, int32_t event, RenderNodeQueue* queue)
{
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get(); globals != nullptr && queue != nullptr)
        RunCameraEvent(camera, event, *globals, *queue);
}
