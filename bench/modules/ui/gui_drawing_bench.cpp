// The immediate-mode GUI's drawing: the repaint of 100 styled buttons (state choice, placement,
// clip values and the nine-sliced background through the GUI's texture material) on the
// recording device, beside the baseline of 100 direct Graphics::DrawTextureWithBorders calls with
// the same rects, texture, borders, colour and material. The device's logs are emptied after
// each iteration in both. Target: within 1.3x the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/render/render_bench_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/texture2d.h"
#include "modules/ui/gui/gui_controls.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_materials.h"
#include "objects/global_manager_table.h"
#include "render/screen/immediate_texture_drawing.h"

namespace {

// Repaints 100 buttons through the GUI control code and, as the baseline, draws the same bordered
// texture directly, both against a device that records calls. One scene, built on first use, holds
// the device, shader, texture, style and material that both benchmarks share. Its constructor also
// leaves display 0 of the GUI in a repaint event, which the button benchmark depends on. Both
// loops empty the device's logs after each round of 100.
constexpr int32_t ButtonCount = 100;

// Buttons are 18 high and spaced 20 apart, so they never overlap. Button 99 covers y 1980 to 1998.
Rectf ButtonRect(int32_t button) { return Rectf(10.0f, float(button) * 20.0f, 120.0f, 18.0f); }

struct DrawScene {
    DrawScene()
    {
        StartRenderBenchEngineOnce();
        device = CreateRecordingGraphicsDevice();
        // The device has to be current on this thread before the shader and texture below are
        // created.
        SetThreadGraphicsDevice(device);
        if (GlobalShaderProperties::Get() == nullptr)
            GlobalShaderProperties::Create();
        // The GUI texture material's shader: one plain pass.
        stage.Finalize();
        // The shader is given pointers to the pass and its stage, so both are members of the
        // static scene and not locals of this constructor.
        pass.stages[0] = &stage;
        pass.channelMask = 1;
        Shader* shader = ProduceBenchObject<Shader>();
        shader->SetName(GUIStyleMaterials::TextureShaderName);
        shader->AddPass(&pass);
        auto* names = ProduceBenchObject<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        // The shader is registered under the GUI's texture shader name before the GUI material is
        // requested at the end of the constructor.
        names->Add(shader->GetInstanceId(), GUIStyleMaterials::TextureShaderName);
        texture = ProduceBenchObject<Texture2D>();
        texture->Reset();
        texture->InitTexture(64, 64, 4, 0, 1, 1);
        // The style refers to its background by instance id, so the texture must exist first.
        style.normal.background.instanceId = texture->GetInstanceId();
        style.border = EdgeInsets{4, 4, 4, 4};
        GUIState::Create(0);
        GUIState& gui = *GUIState::At(0);
        InputEvent repaint;
        repaint.Init(0);
        repaint.type = InputEventType::Repaint;
        // The event is set before the clip stack is reset, because the reset is given the state's
        // current event.
        gui.SetEvent(repaint);
        gui.clipStack.Reset(gui.Event());
        // Fetched once here, so the direct draws do not pay for a lookup on each call.
        material = GUIStyleMaterials::Texture();
    }
    // Keeps the recorded calls and the dynamic geometry from piling up over the iterations. It
    // runs inside the timed loop of both benchmarks, so its cost falls on both sides.
    void EmptyLogs()
    {
        device->calls.clear();
        device->draws.clear();
        device->GetDynamicGeometryBuffer()->BeginFrame();
    }
    RecordingGraphicsDevice* device = nullptr;
    ShaderProgramParameters stage;
    ShaderPass pass;
    Texture2D* texture = nullptr;
    Material* material = nullptr;
    GUIControlStyle style;
};

DrawScene& Scene()
{
    // Built during the setup of whichever benchmark runs first, before that benchmark's timed
    // loop.
    static DrawScene scene;
    return scene;
}

void BM_GuiStyledButtonRepaint(benchmark::State& run)
{
    DrawScene& scene = Scene();
    GUIState& state = *GUIState::At(0);
    const GUIControlContent content;
    for (auto _ : run) {
        // Control ids are passed explicitly as 1 to 100, so no ids are requested from the state
        // during the measurement.
        for (int32_t button = 0; button < ButtonCount; ++button)
            GUIControls::Button(state, ButtonRect(button), content, scene.style, button + 1);
        scene.EmptyLogs();
    }
    run.SetItemsProcessed(run.iterations() * ButtonCount);
}

void BM_DirectBorderedTextureDraws(benchmark::State& run)
{
    DrawScene& scene = Scene();
    // These must stay equal to the border of the scene's style, or the two benchmarks would draw
    // different slices.
    const TextureBorders borders{4, 4, 4, 4};
    for (auto _ : run) {
        for (int32_t button = 0; button < ButtonCount; ++button)
            Graphics::DrawTextureWithBorders(ButtonRect(button), scene.texture, borders,
                                             ColorRGBA32{255, 255, 255, 255}, scene.material, -1);
        scene.EmptyLogs();
    }
    run.SetItemsProcessed(run.iterations() * ButtonCount);
}

BENCHMARK(BM_GuiStyledButtonRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectBorderedTextureDraws)->Unit(benchmark::kMicrosecond);

}  // namespace
