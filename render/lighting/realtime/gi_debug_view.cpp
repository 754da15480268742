/*
 * Chooses which renderer the debug view shows and builds the texture of its system's data.
 * Stepping, by script or by the timer in DrawForCamera, builds the target list afresh from the
 * atlas and stores the chosen index, instance id and system id. DrawForCamera compares a key of
 * the shown data with the one the texture was built for and, when they differ, has
 * CreateDebugTexture gather the tiles on the processor into a new texture. The view owns that
 * texture, and ReleaseTexture drops it together with its key.
 */
#include "render/lighting/realtime/gi_debug_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "graphics/texture/texture2d.h"
#include "math/color.h"
#include "objects/object_ref.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_content_keys.h"
#include "render/lighting/realtime/gi_debug_drawing.h"
#include "render/lighting/realtime/gi_input_texture.h"
#include "render/lighting/realtime/gi_object_lookups.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/renderers/mesh_renderer.h"
#include "runtime/time_manager.h"

namespace {

GIDebugView* view = nullptr;
bool drawingAllowed = true;

constexpr const char* DebugTextureNameFormat = "GIDebug %d %dx%d";

double Now()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetRealTime() : 0.0;
}

int32_t Wrap(int32_t index, int32_t count)
{
    // Corrects by one count at most, so callers pass an index less than one count outside the
    // range. The clamp covers a list that has shrunk since the index was stored: index 9 of 3
    // becomes 6, then 2.
    if (index >= count)
        index -= count;
    if (index < 0)
        index += count;
    return std::clamp(index, 0, count - 1);
}

// One tile's texels of an input or element mode; false when its data is missing.
bool FillDebugPixels(LightingDataManager& manager, const Hash128& systemId, int32_t mode, ColorRGBA32* out,
                     int32_t texels)
{
    const SystemDataEntry* entry = manager.FindSystemEntry(systemId);
    if (entry == nullptr)
        return false;
    if (mode == GIDebugView::Albedo || mode == GIDebugView::Emission) {
        const uint8_t* buffer = mode == GIDebugView::Albedo ? entry->albedoBuffer : entry->emissionBuffer;
        if (buffer == nullptr || entry->descriptor == nullptr)
            return false;
        // Copied without conversion: the buffer's texels are taken as ColorRGBA32 as they stand.
        std::memcpy(out, buffer, size_t(texels) * sizeof(ColorRGBA32));
        return true;
    }
    if (mode != GIDebugView::Elements || entry->systemRecord == nullptr)
        return false;
    // The rectangle has more texels than there are elements, so the rest must not keep what the
    // previous tile left in this reused buffer.
    std::fill(out, out + texels, ColorRGBA32{});
    const int32_t count = std::min(GISystemElementCount(*entry->systemRecord), texels);
    for (int32_t i = 0; i < count; ++i) {
        GIDebugElement element{};
        if (!GISystemElement(*entry->systemRecord, i, element))
            return false;
        uint8_t bytes[4];
        // Rounded, then clamped, since a colour outside 0 to 1 would wrap around in a byte: 0.5
        // gives 128, 1.5 gives 255.
        for (int32_t c = 0; c < 4; ++c)
            bytes[c] = uint8_t(std::clamp<long>(std::lround(element.colour[c] * 255.0f), 0, 255));
        out[i] = ColorRGBA32{bytes[0], bytes[1], bytes[2], bytes[3]};
    }
    return true;
}

}  // namespace

std::vector<GIDebugTarget> BuildDebugTargets(const LightmapAtlasData& atlas)
{
    std::vector<GIDebugTarget> targets;
    for (const AtlasObjectRecord& object : atlas.objects) {
        int32_t firstTile = 0;
        int32_t columns = 0;
        int32_t rows = 0;
        // Compared by address, which is why the loop takes the object by reference: a copy would
        // never equal the atlas's own record. Objects without a grid are kept.
        if (atlas.FindGridOfObject(object.object.instanceId, firstTile, columns, rows) &&
            atlas.GetTileObject(firstTile) != &object)
            continue;
        // An object that is gone keeps its place with id 0, so the indices of those after it do
        // not shift.
        const int32_t id = object.object.Dereference() != nullptr ? object.object.instanceId : 0;
        // An object without a valid first tile gets the zero system id.
        const bool inTiles = object.firstTile >= 0 && uint32_t(object.firstTile) < atlas.tiles.Size();
        targets.push_back(GIDebugTarget{id, inTiles ? atlas.tiles[uint32_t(object.firstTile)].systemId : Hash128{}});
    }
    return targets;
}

bool GIDebugDrawingAllowed() { return drawingAllowed; }

void SetGIDebugDrawingAllowed(bool allowed) { drawingAllowed = allowed; }

bool GIDebugView::Exists() { return view != nullptr; }

GIDebugView& GIDebugView::Get()
{
    if (view == nullptr)
        view = NewLabelled<GIDebugView>(MemoryLabel::Label79);
    return *view;
}

void GIDebugView::Destroy()
{
    if (view == nullptr)
        return;
    // The view holds a plain pointer, so the texture has to be destroyed before the view is.
    view->ReleaseTexture();
    DeleteLabelled(view, MemoryLabel::Label79);
    view = nullptr;
}

void GIDebugView::SetEnabled(bool on)
{
    // Only a real change resets. Switching on a view that is already on keeps its index, but
    // restarts the timer and reads the target at that index again.
    if (on != (enabled != 0)) {
        currentIndex = 0;
        target = 0;
        systemId = Hash128{};
        ReleaseTexture();
    }
    enabled = on ? 1 : 0;
    if (on) {
        nextStepTime = Now() + double(cyclePeriod);
        StepSystem(0);
    }
}

void GIDebugView::Select(const std::vector<GIDebugTarget>& targets, int32_t index)
{
    currentIndex = index;
    // The index must lie within the list; callers wrap it and turn away an empty list first.
    target = targets[size_t(index)].instanceId;
    systemId = targets[size_t(index)].systemId;
}

void GIDebugView::StepSystem(int32_t delta)
{
    LightingSettings* settings = LightingSettings::Get();
    if (settings == nullptr)
        return;
    const std::vector<GIDebugTarget> targets = BuildDebugTargets(settings->GetAtlasData());
    if (targets.empty())
        return;
    const int32_t count = int32_t(targets.size());
    // The remainder keeps the sum within Wrap's reach and drops full rounds: of 5 targets, index 4
    // and delta 12 give 4 + 2 = 6, which wraps to 1.
    Select(targets, Wrap(currentIndex + delta % count, count));
}

void GIDebugView::StepToOtherSystem(int32_t delta)
{
    LightingSettings* settings = LightingSettings::Get();
    if (settings == nullptr || delta == 0)
        return;
    const std::vector<GIDebugTarget> targets = BuildDebugTargets(settings->GetAtlasData());
    if (targets.empty())
        return;
    const int32_t count = int32_t(targets.size());
    const int32_t direction = delta > 0 ? 1 : -1;
    // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
    int64_t stepsLeft = std::llabs(int64_t(delta));
    // Where the search for the current step began. It moves with each find, so coming back to it
    // means a whole round without another system.
    int32_t origin = std::clamp(currentIndex, 0, count - 1);
    int32_t index = origin;
    while (stepsLeft > 0) {
        index = Wrap(index + direction, count);
        // Select updates systemId, so the next step looks for a system other than the one just
        // found. With systems A A B B from index 0, delta 1 selects index 2 and delta 2 goes on to
        // index 0.
        if (!(targets[size_t(index)].systemId == systemId)) {
            Select(targets, index);
            origin = index;
            --stepsLeft;
        } else if (index == origin) {
            break;
        }
    }
}

void GIDebugView::ReleaseTexture()
{
    // Cleared with the texture, so that the key never stands for a texture that is gone.
    textureKey = Hash128{};
    if (texture != nullptr)
        NativeObject::Destroy(texture);
    texture = nullptr;
}

void GIDebugView::DrawForCamera()
{
    LightingDataManager* manager = LightingDataManager::Get();
    if (!drawingAllowed || manager == nullptr)
        return;
    if (enabled != 0 && frozen == 0) {
        const double now = Now();
        if (now > nextStepTime) {
            // Counted from now, not from the missed time, so a long pause leads to one step
            // instead of a burst. It also keeps further cameras in the same frame from stepping
            // again.
            nextStepTime = now + double(cyclePeriod);
            StepSystem(1);
        }
    }
    // This is also what ends the draw after switching off: SetEnabled leaves target at 0, and
    // enabled itself is tested only for the timer.
    if (ObjectRef::Dereference(target) == nullptr)
        return;
    const Hash128 key = ComputeDebugViewKey(*manager, systemId, mode);
    if (!(key == textureKey)) {
        ReleaseTexture();
        texture = CreateDebugTexture(*manager, systemId, mode);
        // Stored even when no texture could be made, so a failed build is not repeated on every
        // camera but waits until the key changes.
        textureKey = key;
    }
    MeshRenderer* renderer = FindMeshRendererById(target);
    // The bounds are shown even when there is no texture to draw.
    if (renderer != nullptr) {
        AABB bounds;
        renderer->GetNode().GetWorldAABB(bounds);
        DrawBoundsBox(bounds);
    }
    if (texture == nullptr)
        return;
    // The view's filter applies to this draw only; the texture's own setting is put back after it.
    const int32_t shownFilter = texture->GetSettings().filterMode;
    texture->SetFilterMode(filterMode);
    // The mode is passed as the texture kind, so the numbers of the two must stay in step.
    DrawGIDebugTexture(texture, GILayoutMode::Realtime, renderer, mode, TextureScale);
    texture->SetFilterMode(shownFilter);
}

bool DebugTextureSize(LightingDataManager& manager, const Hash128& systemId, int32_t mode, int32_t& width,
                      int32_t& height)
{
    const SystemDataEntry* entry = manager.FindSystemEntry(systemId);
    if (entry == nullptr)
        return false;
    switch (mode == 0 ? int32_t(GIDebugView::Output0) : mode) {
    case GIDebugView::Albedo:
    case GIDebugView::Emission: {
        const uint8_t* buffer = mode == GIDebugView::Albedo ? entry->albedoBuffer : entry->emissionBuffer;
        if (entry->descriptor == nullptr || buffer == nullptr)
            return false;
        width = GIDescriptorOutputWidth(*entry->descriptor);
        height = GIDescriptorOutputHeight(*entry->descriptor);
        return width > 0 && height > 0;
    }
    case GIDebugView::Output0:
    case GIDebugView::Output1:
        if (entry->descriptor == nullptr)
            return false;
        width = GIDescriptorOutputWidth(*entry->descriptor);
        height = GIDescriptorOutputHeight(*entry->descriptor);
        return width > 0 && height > 0;
    case GIDebugView::Elements: {
        const int32_t elements = entry->systemRecord != nullptr ? GISystemElementCount(*entry->systemRecord) : 0;
        if (elements < 1)
            return false;
        // A near-square that always has room: adding 1 before the cut makes the height exceed
        // elements / width. 10 elements give 3 x 4, and 9 give 3 x 4 as well, with a spare row.
        width = std::max(1, int32_t(std::sqrt(double(elements))));
        height = int32_t(double(elements) / double(width) + 1.0);
        return true;
    }
    default: return false;
    }
}

Texture2D* CreateDebugTexture(LightingDataManager& manager, const Hash128& systemId, int32_t requestedMode)
{
    // Mode 0 is replaced at once, so the tests below and the texture's name see 3.
    const int32_t mode = requestedMode == 0 ? int32_t(GIDebugView::Output0) : requestedMode;
    int32_t width = 0;
    int32_t height = 0;
    LightingSettings* settings = LightingSettings::Get();
    if (settings == nullptr || !DebugTextureSize(manager, systemId, mode, width, height))
        return nullptr;
    const LightmapAtlasData& atlas = settings->GetAtlasData();
    const AtlasTileRecord* tile = atlas.FindTileById(systemId);
    if (tile == nullptr)
        return nullptr;
    int32_t columns = 1;
    int32_t rows = 1;
    const bool grid = atlas.FindGridByTileId(systemId, columns, rows) && columns > 0 && rows > 0;
    if (!grid)
        columns = rows = 1;

    std::vector<ColorRGBA32> pixels;
    if (mode == GIDebugView::Output0 || mode == GIDebugView::Output1) {
        Texture2D* output = manager.GetOutputTexture(tile->dataHash, mode == GIDebugView::Output0 ? 0 : 1);
        if (output == nullptr)
            return nullptr;
        // Neighbouring tiles of an output share their edge texels, so each further tile adds one
        // less than its size: 3 columns of 17 texels make 16 * 3 + 1 = 49. The whole grid is then
        // read as one block from the tile's corner.
        width = (width - 1) * columns + 1;
        height = (height - 1) * rows + 1;
        pixels.resize(size_t(width) * size_t(height));
        if (!output->GetPixels32(tile->extra0, tile->extra1, width, height, 0, pixels.data(), 0))
            return nullptr;
    } else {
        // Inputs and elements are kept by system, so the grid is put together tile by tile. Its
        // tiles are taken to follow one another in the atlas, row by row from this one, and here
        // they do not share edges.
        const int32_t first = atlas.FindTileIndexById(systemId);
        const int32_t tileTexels = width * height;
        std::vector<ColorRGBA32> tilePixels(static_cast<size_t>(tileTexels));
        pixels.resize(size_t(tileTexels) * size_t(columns) * size_t(rows));
        for (int32_t cell = 0; cell < columns * rows; ++cell) {
            const int64_t index = int64_t(first) + cell;
            // One tile out of range or without data gives up the whole texture; a first tile that
            // was not found fails here too.
            if (index < 0 || index >= int64_t(atlas.tiles.Size()) ||
                !FillDebugPixels(manager, atlas.tiles[uint32_t(index)].systemId, mode, tilePixels.data(), tileTexels))
                return nullptr;
            const size_t column = size_t(cell % columns);
            const size_t row = size_t(cell / columns);
            for (int32_t y = 0; y < height; ++y)
                std::copy_n(tilePixels.begin() + ptrdiff_t(y) * width, width,
                            pixels.begin() + ptrdiff_t((row * size_t(height) + size_t(y)) * size_t(width) * size_t(columns) +
                                                       column * size_t(width)));
        }
        // Grown only after the loop, which needs the size of a single tile.
        width *= columns;
        height *= rows;
    }
    const CoreString name = FormatString(DebugTextureNameFormat, mode, width, height);
    // Made last, so the failures above have no texture to destroy. The caller owns the result.
    Texture2D* texture = CreateGIInputTexture(width, height, mode, name.c_str());
    if (texture == nullptr)
        return nullptr;
    texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
    texture->Apply(false, false);
    return texture;
}
