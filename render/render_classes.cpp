#include "render/render_classes.h"

#include "render/camera.h"
#include "render/polyline_renderer.h"
#include "render/renderer.h"
#include "render/renderer_scene.h"

void RegisterRenderClasses()
{
    Renderer::RegisterClass();
    Camera::RegisterClass();
    PolylineRenderer::RegisterClass();
}

void StartRender() { RendererScene::Create(); }

void StopRender() { RendererScene::Destroy(); }
