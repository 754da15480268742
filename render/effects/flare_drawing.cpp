/*
 * Draws a camera's lens flares in four steps: fade, collect, write, draw. DrawFlares has
 * UpdateFlareFades move the camera's brightness values, resolves the visible flares, lets
 * WriteFlareVertices fill one shared chunk and issues a draw per run of equal textures. The list
 * slot ties an item to its brightness value, and the collected order ties a flare to its vertices
 * and indices, so both must hold still through the call.
 */
#include "render/effects/flare_drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_query_interface.h"
#include "core/startup/global_run_flag.h"
#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture.h"
#include "graphics/vertex_format.h"
#include "math/color_space.h"
#include "render/camera/camera.h"
#include "render/effects/builtin_material.h"
#include "render/render_settings.h"
#include "runtime/time_manager.h"

namespace {

BuiltinMaterialCache flareMaterial;
// Below this the line through the view centre has no direction.
constexpr float LineEpsilon = 1e-5f;

// Offsets follow FlareVertex: the position fills bytes 0 to 11, the colour 12 to 15 and the uv 16
// to 23, so a change to the struct must be made here too.
const ChannelInfo FlareChannels[VertexChannel::Count] = {
    {0, 0, VertexChannelFormat::Float32, 3}, {}, {0, 12, VertexChannelFormat::UNorm8, 4},
    {0, 16, VertexChannelFormat::Float32, 2}, {}, {}, {}, {},
};

VertexFormat& FlareVertexFormat()
{
    static VertexFormat format(FlareChannels, false);
    return format;
}

void RunFadeJob(void* data) { RunFlareFadeBatch(*static_cast<FlareFadeBatch*>(data)); }

// Gives 1 for a flare that should be seen and 0 for one that should not; the gradual change comes
// from the fade alone. The screen test comes first, so an off-screen flare costs no ray. Runs
// inside the fade jobs.
float TargetOf(const FlareItem& item, const Vector3f& viewport, float farPlane, const Vector3f& camera)
{
    const bool onScreen = viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f;
    if (!onScreen || (item.directional == 0 && !(viewport.z < farPlane)))
        return 0.0f;
    Physics3DQueryInterface* physics = Get3DPhysicsQueryInterface();
    if (physics == nullptr)
        return 1.0f;
    Vector3f direction;
    float length = DirectionalFlareRayLength;
    if (item.directional != 0) {
        direction = -item.position;
    } else {
        direction = item.position - camera;
        length = Magnitude(direction);
        // With the camera exactly on the flare nothing can lie between them, and the division
        // below would have a zero divisor.
        if (length <= 0.0f)
            return 1.0f;
        direction = direction / length;
    }
    const float origin[3] = {camera.x, camera.y, camera.z};
    const float towards[3] = {direction.x, direction.y, direction.z};
    Physics3DRayHit hit{};
    // The mask is inverted because the item lists the layers to ignore: ignoreLayers = 6 lets the
    // ray hit every layer but 1 and 2.
    return physics->RaycastClosest(origin, towards, length, ~item.ignoreLayers, 0, hit) ? 0.0f : 1.0f;
}

uint8_t ToByte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

// In linear colour space r, g and b go through the gamma curve after rounding to bytes, while
// alpha stays as it is. On devices that need it, r and b then trade places.
ColorRGBA32 DeviceColor(const ColorRGBAf& color)
{
    ColorRGBA32 out{ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    if (ColorSpace::GetActive() == ColorSpace::Linear) {
        out.r = ToByte(GammaToLinear(float(out.r) / 255.0f));
        out.g = ToByte(GammaToLinear(float(out.g) / 255.0f));
        out.b = ToByte(GammaToLinear(float(out.b) / 255.0f));
    }
    if (GetGraphicsCaps().needsSwappedVertexColors != 0)
        std::swap(out.r, out.b);
    return out;
}

Vector3f TransformPoint(const Matrix4x4f& matrix, const Vector3f& point)
{
    Vector3f out;
    matrix.TransformPointsStrided(&point, sizeof(Vector3f), &out, sizeof(Vector3f), 1);
    return out;
}

Vector3f TransformDirection(const Matrix4x4f& matrix, const Vector3f& direction)
{
    Vector3f out;
    matrix.TransformDirections(&direction, &out, 1);
    return out;
}

struct Collected {
    FlareItem* item;
    FlareAsset* asset;
    Texture* texture;
    float value;
};

}  // namespace

void RunFlareFadeBatch(FlareFadeBatch& batch)
{
    const TimeManager* time = TimeManager::Get();
    // Without the flag or a time manager the step is a full 1.0, so at a fade speed of 3 the
    // brightness jumps straight to its target.
    const float dt = GetGlobalFlag() && time != nullptr ? time->GetActiveDelta() : 1.0f;
    for (uint32_t i = 0; i < batch.count; ++i) {
        const FlareItem& item = *batch.items[i];
        // At speed 3 and a delta of 0.02 a step adds 0.06 or takes away 0.12, so going from 0 to 1
        // needs 17 steps and the way back 9.
        const float fadeIn = item.fadeSpeed * dt;
        const float fadeOut = fadeIn * FlareFadeOutFactor;
        const float target = TargetOf(item, batch.viewportPoints[i], batch.farPlane, batch.cameraPosition);
        float& b = *batch.brightness[i];
        if (target > b)
            b = std::min(b + fadeIn, 1.0f);
        else if (b > target)
            b = std::max(b - fadeOut, 0.0f);
    }
}

uint32_t UpdateFlareFades(FlareList& list, Camera& camera)
{
    FlareList::Brightness* values = list.FindBrightness(camera.GetInstanceId());
    // Values are indexed by list slot, so an array shorter than the list would be read past its
    // end.
    if (values == nullptr || values->size() < list.Size())
        return 0;
    std::vector<FlareFadeBatch> batches;
    const Vector3f position = camera.GetPosition();
    for (uint32_t i = 0; i < list.Size(); ++i) {
        FlareItem& item = list.Edit(i);
        if (item.inUse == 0)
            continue;
        // A new batch starts when the last one is full: 23 flares in use make batches of 10, 10
        // and 3.
        if (batches.empty() || batches.back().count == FlaresPerFadeBatch) {
            batches.emplace_back();
            batches.back().farPlane = camera.GetFarClipPlane();
            batches.back().cameraPosition = position;
        }
        FlareFadeBatch& batch = batches.back();
        const Vector3f point = item.directional != 0 ? position + item.position : item.position;
        batch.items[batch.count] = &item;
        // These point into the list and the value array, so neither may be resized until the jobs
        // are done. A slot goes into one batch at most, so no two jobs write the same value.
        batch.brightness[batch.count] = &(*values)[i];
        batch.viewportPoints[batch.count] = camera.WorldToViewportPoint(point);
        ++batch.count;
    }
    JobQueue* queue = JobQueue::Get();
    if (queue == nullptr || batches.size() < 2) {
        for (FlareFadeBatch& batch : batches)
            RunFlareFadeBatch(batch);
    } else {
        std::vector<JobDescription> jobs;
        // Job data points into batches, so the addresses are taken only after the vector has
        // stopped growing.
        for (FlareFadeBatch& batch : batches)
            jobs.push_back(JobDescription{&RunFadeJob, &batch});
        JobFence fence;
        queue->ScheduleJobs(fence, jobs.data(), int32_t(jobs.size()), JobFence{}, 0);
        // The wait keeps batches alive while the jobs use it and lets DrawFlares read finished
        // values.
        fence.Sync();
    }
    return uint32_t(batches.size());
}

void WriteFlareVertices(const FlareDrawRecord& record, const FlareElement* elements, uint32_t elementCount,
                        FlareVertex* out)
{
    // A directional item's position is a direction, so it is negated and placed twice the near
    // distance away; within 60 degrees of the view axis its depth is then still at least the near
    // distance.
    const Vector3f p = record.directional != 0
                           ? TransformDirection(record.worldToCamera, record.position * -record.nearDistance)
                           : TransformPoint(record.worldToCamera, record.position);
    const float length = std::sqrt(p.x * p.x + p.y * p.y);
    const Vector2f d = length > LineEpsilon ? Vector2f(p.x / length, p.y / length) : Vector2f(1.0f, 0.0f);
    float e = record.brightness;
    // Squared exponential fog on the view depth: density 0.01 at depth 50 gives exp(-0.25), about
    // 0.78. A density of 0 leaves the brightness unchanged.
    if (record.useFog != 0)
        e *= std::exp(-(record.fogDensity * p.z) * (record.fogDensity * p.z));
    // Colours are scaled by the gamma-encoded brightness, since DeviceColor linearises them
    // afterwards; sizes use e itself.
    const float g = LinearToGamma(e);
    for (uint32_t k = 0; k < elementCount; ++k) {
        const FlareElement& element = elements[k];
        FlareAtlasCorners corners = FlareAtlasRect(element.imageIndex, record.halfTexel, record.layout);
        const float ua = corners.first.x;
        const float va = 1.0f - corners.first.y;
        const float ub = corners.second.x;
        const float vb = 1.0f - corners.second.y;
        // Scaling with depth cancels the perspective shrink, so distance does not change the size
        // on screen. The sign of p.z carries over: size 0.5 at z = -10 gives s = -0.5, which puts
        // v[0] on the right and is why it takes ub.
        float s = element.size * p.z * FlareSizeScale;
        if (element.zoom != 0)
            s *= e;
        // The corners are quarter turns of (hx, hy), so the quad stays square. With rotation the
        // diagonal from v[0] to v[2] follows d, and the corners lie s from the centre instead of s
        // times the root of 2.
        const float hx = element.rotate != 0 ? s * FlareRotationScale * d.x : s;
        const float hy = element.rotate != 0 ? s * FlareRotationScale * d.y : s;
        ColorRGBAf c = element.color;
        if (element.useFlareColor == 0) {
            c = ColorRGBAf{c.r * g, c.g * g, c.b * g, c.a * g};
        } else {
            c = ColorRGBAf{c.r * record.color.r, c.g * record.color.g, c.b * record.color.b, c.a * record.color.a};
            if (element.fade != 0)
                c = ColorRGBAf{c.r * g, c.g * g, c.b * g, c.a * g};
        }
        const ColorRGBA32 color = DeviceColor(c);
        const float t = element.position;
        // Position runs along the flare line: 0 is the flare, 1 the view centre, above 1 the
        // opposite side. With p.x = 3 and t = 1.5, cx is -1.5.
        const float cx = (1.0f - t) * p.x + t * FlareLayout::LargeImageOffset;
        const float cy = (1.0f - t) * p.y + t * FlareLayout::LargeImageOffset;
        const float cz = p.z;
        FlareVertex* v = out + size_t(k) * 4;
        if (record.twoEyes == 0) {
            v[0] = FlareVertex{Vector3f(cx - hx, cy - hy, cz), color, Vector2f(ub, va)};
            v[1] = FlareVertex{Vector3f(cx + hy, cy - hx, cz), color, Vector2f(ua, va)};
            v[2] = FlareVertex{Vector3f(cx + hx, cy + hy, cz), color, Vector2f(ua, vb)};
            v[3] = FlareVertex{Vector3f(cx - hy, cy + hx, cz), color, Vector2f(ub, vb)};
        } else {
            // World-space quads: the camera's right and up axes around the world centre.
            const Vector3f centre = TransformPoint(record.cameraToWorld, Vector3f(cx, cy, cz));
            const Vector3f right = TransformDirection(record.cameraToWorld, Vector3f(1, 0, 0));
            const Vector3f up = TransformDirection(record.cameraToWorld, Vector3f(0, 1, 0));
            auto at = [&](float a, float b) { return centre + right * a + up * b; };
            v[0] = FlareVertex{at(-hx, -hy), color, Vector2f(ub, va)};
            v[1] = FlareVertex{at(hy, -hx), color, Vector2f(ua, va)};
            v[2] = FlareVertex{at(hx, hy), color, Vector2f(ua, vb)};
            v[3] = FlareVertex{at(-hy, hx), color, Vector2f(ub, vb)};
        }
    }
}

// Does nothing, fades included, unless the material, its shader and a dynamic buffer exist. The
// device's matrices are saved before the draws and put back after them.
void DrawFlares(FlareList* list, const Matrix4x4f& worldToCamera, Camera& camera, GlobalShaderProperties& globals)
{
    if (list == nullptr)
        return;
    Material* material = GetBuiltinMaterial(FlareShaderSlot, flareMaterial, 1);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (material == nullptr || material->GetShader() == nullptr || buffer == nullptr)
        return;
    FlareDrawRecord base;
    base.worldToCamera = worldToCamera;
    Matrix4x4f::InvertFull(worldToCamera, base.cameraToWorld);
    const RenderSettings* settings = RenderSettings::Get();
    base.fogDensity = settings != nullptr && settings->fogEnabled != 0 ? settings->fogDensity : 0.0f;
    base.nearDistance = 2.0f * camera.GetNearClipPlane();
    base.twoEyes = camera.IsStereoEnabled() ? 1 : 0;
    // The fades run before the values are read, so a flare coming into view can be drawn in this
    // same frame.
    UpdateFlareFades(*list, camera);
    FlareList::Brightness* values = list->FindBrightness(camera.GetInstanceId());
    if (list->Size() == 0 || values == nullptr)
        return;

    // Collecting first gives the element total that sizes the chunk. Above 16384 elements the last
    // vertex number would pass 65535, and nothing is drawn at all.
    std::vector<Collected> collected;
    uint32_t elementTotal = 0;
    for (uint32_t i = 0; i < list->Size(); ++i) {
        FlareItem& item = list->Edit(i);
        const float value = (*values)[i];
        if (item.inUse == 0 || !(value > 0.0f))
            continue;
        NativeObject* assetObject = ObjectRef::Dereference(item.flare);
        if (assetObject == nullptr || !assetObject->IsDerivedFrom(FlareAsset::typeRecord))
            continue;
        auto* asset = static_cast<FlareAsset*>(assetObject);
        NativeObject* textureObject = asset->texture.Dereference();
        if (textureObject == nullptr || !textureObject->IsDerivedFrom(Texture::typeRecord))
            continue;
        collected.push_back(Collected{&item, asset, static_cast<Texture*>(textureObject), value});
        elementTotal += uint32_t(asset->elements.size());
    }
    // Every quad's indices are absolute 16-bit vertex numbers of the one chunk.
    if (collected.empty() || elementTotal == 0 || elementTotal * 4 > 65536)
        return;
    ChunkHandle chunk;
    if (!buffer->BeginChunk(sizeof(FlareVertex), elementTotal * 4, elementTotal * 6, GeometryTopology::Triangles,
                            chunk))
        return;
    auto* vertices = static_cast<FlareVertex*>(chunk.vertices);
    auto* indices = static_cast<uint16_t*>(chunk.indices);
    uint32_t written = 0;
    for (const Collected& flare : collected) {
        FlareDrawRecord record = base;
        record.brightness = flare.value * flare.item->brightness;
        record.color = flare.item->color;
        record.layout = flare.asset->layout;
        record.directional = flare.item->directional;
        record.useFog = flare.asset->useFog;
        record.position = flare.item->position;
        record.halfTexel = Vector2f(flare.texture->GetTexelWidth() * 0.5f, flare.texture->GetTexelHeight() * 0.5f);
        const uint32_t count = uint32_t(flare.asset->elements.size());
        WriteFlareVertices(record, flare.asset->elements.data(), count, vertices + written * 4);
        for (uint32_t k = 0; k < count; ++k) {
            // 16-bit indices name the quads' vertices from the start of each draw's range.
            const uint16_t first = uint16_t(((written + k) * 4) & 0xFFFF);
            // The two triangles share the diagonal from v[0] to v[2]: quad 3 gets 12, 13, 14 and
            // 12, 14, 15.
            const uint16_t quad[6] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                      first, uint16_t(first + 2), uint16_t(first + 3)};
            std::copy(quad, quad + 6, indices + size_t(written + k) * 6);
        }
        written += count;
    }
    buffer->EndChunk(chunk, elementTotal * 4, elementTotal * 6);

    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f identity;
    // One-eye vertices are already in view space, so the view must be identity; the world-space
    // ones for two eyes keep the device's view.
    if (base.twoEyes == 0)
        device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);
    MaterialSharedData* block = material->AcquireSharedData();
    if (block != nullptr && block->shader != nullptr && GetShaderDrawPassCount(*block->shader) > 0) {
        VertexFormat& format = FlareVertexFormat();
        const ShaderPropertyId mainTexture = ShaderPropertyNameToID("_MainTex");
        const Texture* current = nullptr;
        uint32_t runStart = 0;
        uint32_t runLength = 0;
        uint32_t channels = 0;
        // Draws the quads gathered since the last texture change. Four vertices make a quad, a
        // quad has six indices and an index two bytes: a run starting at vertex 8 begins at quad
        // 2, index 12, byte 24.
        auto drawRun = [&] {
            if (runLength == 0)
                return;
            const ChunkSubRange range{sizeof(FlareVertex), 0, elementTotal * 4, runStart / 4 * 6 * 2, runLength / 4 * 6};
            buffer->DrawChunk(chunk, channels, format.GetChannelMask(), format.GetDeclaration(channels), &range, 1);
            runStart += runLength;
            runLength = 0;
        };
        const ShaderKeywordScope keywords(block->keywords, globals);
        for (const Collected& flare : collected) {
            // The pending run is drawn before the new texture is bound, since its quads belong to
            // the old one. Only neighbours share a draw: textures A, A, B give two draws, but A,
            // B, A three.
            if (flare.texture != current) {
                drawRun();
                current = flare.texture;
                globals.sheet.SetTexture(mainTexture, flare.texture);
                ShaderPassBoundState bound;
                const ShaderPassBoundState* applied = ShaderParameters::BindDrawPass(
                    *device, *block->shader, 0, block->parameterState, &block->sheet, &globals, nullptr, bound);
                channels = applied != nullptr ? applied->channelMask : 0;
            }
            runLength += 4 * uint32_t(flare.asset->elements.size());
        }
        // No texture change follows the last run, so it is drawn here.
        drawRun();
    }
    if (block != nullptr)
        block->Release();
    if (base.twoEyes == 0)
        device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}
