// The albedo and emission inputs of the realtime lighting systems: marking the systems whose
// materials changed, drawing their inputs at twice the input size and reducing them (one
// dilation pass, one 2 x 2 level), and handing them to the library.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "math/color_space.h"
#include "render/renderers/renderer.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_commands.h"
#include "render/lighting/realtime/gi_input_image_steps.h"
#include "render/lighting/realtime/lighting_data_manager.h"

namespace {

constexpr const char* SourceTag = "gi_system_inputs";
// Bytes of one input texel, also used for the row length: a row of 64 texels takes 256 bytes.
constexpr int32_t InputTexelBytes = 4;
// Inputs are drawn at twice their size and reduced by one level, with one dilation pass.
constexpr int32_t InputReductionLevels = 1;
// One dilation pass is asked of PostProcessGIInput for albedo and emission alike.
constexpr int32_t InputDilationPasses = 1;
// The emission input reaches the library unscaled.
constexpr float EmissionInputScale = 1.0f;

// The limit itself is a valid result, because the bounds are used as half-open ranges whose end
// lies one past the last cell.
int32_t CellBound(double value, int32_t limit) { return std::clamp(int32_t(value), 0, limit); }

// The buffer is aligned to 16 bytes and zeroed, so an input that has not been drawn yet reads as
// zeros. The result is null when the allocation fails.
uint8_t* NewInputBuffer(size_t bytes)
{
    auto* buffer = static_cast<uint8_t*>(GIAllocate(bytes, 16, SourceTag, __LINE__, "input buffer"));
    if (buffer != nullptr)
        std::memset(buffer, 0, bytes);
    return buffer;
}

}  // namespace

// Marks the system without drawing anything; RenderPendingMaterials does that later. Marking a
// system several times before then costs one drawing. The result is false without settings or when
// the object has no tile id in the atlas.
bool LightingDataManager::UpdateMaterials(int32_t instanceId)
{
    LightingSettings* settings = LightingSettings::Get();
    const Hash128 systemId = settings != nullptr ? settings->GetAtlasData().GetObjectTileId(instanceId) : Hash128{};
    if (systemId == Hash128{})
        return false;
    pendingMaterialUpdates.InsertUnique(systemId);
    return true;
}

namespace {

// The object's emission colour into the system's emission input; false when the entry lacks
// its runtime state or the library refuses the object.
bool ApplyObjectEmission(SystemDataEntry* entry, const Hash128& objectHash, const ColorRGBAf& colour)
{
    if (entry == nullptr || !LightingDataManager::EnsureRuntimeState(*entry))
        return false;
    // The three colour channels are converted from gamma to linear before they are stored; alpha
    // is not used.
    const float linear[3] = {GammaToLinear(colour.r), GammaToLinear(colour.g), GammaToLinear(colour.b)};
    // The emission calls here and in RenderSystemInputs work on this same object, which is how a
    // colour set here outlives a later redraw of the materials.
    void* objects = entry->runtimeObjects.objects[1];
    const size_t scratchBytes = GIObjectEmissionScratchSize(*entry->layout);
    void* scratch = GIAllocate(scratchBytes, 16, SourceTag, __LINE__, "emission scratch");
    // The chain stops at the first failure: without scratch memory nothing is touched, and the new
    // colour is set only after the previous entry under the same hash and keys was cleared.
    const bool stored =
        scratch != nullptr &&
        GIClearObjectEmission(objects, *entry->layout, objectHash, GIObjectEmissionMajor, GIObjectEmissionMinor,
                              scratch) &&
        GISetObjectEmission(objects, *entry->layout, objectHash, GIObjectEmissionMajor, GIObjectEmissionMinor, linear,
                            scratch);
    GIFree(scratch, SourceTag, __LINE__, "emission scratch");
    const int32_t width = GIDescriptorOutputWidth(*entry->descriptor);
    const int32_t height = GIDescriptorOutputHeight(*entry->descriptor);
    if (!stored || width <= 0 || height <= 0)
        return false;
    // The emission image drawn earlier is applied again, so the input combines it with the new
    // object colour without a redraw.
    const GIInputImage image{entry->emissionBuffer, width, height, width * InputTexelBytes};
    return GIApplyEmissionInput(objects, *entry->layout, image, EmissionInputScale, 1, entry->runtimeObjects.objects[2]);
}

}  // namespace

// Writes the colour straight into the stored emission state of the object's first tile.
bool LightingDataManager::SetEmissive(const Renderer* renderer, const ColorRGBAf& colour)
{
    LightingSettings* settings = LightingSettings::Get();
    if (renderer == nullptr || settings == nullptr)
        return false;
    const LightmapAtlasData& atlas = settings->GetAtlasData();
    const AtlasObjectRecord* object = atlas.FindObject(renderer->GetInstanceId());
    const AtlasTileRecord* tile =
        object != nullptr && object->firstTile >= 0 && uint32_t(object->firstTile) < atlas.tiles.Size()
            ? &atlas.tiles[uint32_t(object->firstTile)]
            : nullptr;
    if (tile == nullptr || !ApplyObjectEmission(store.FindSystem(tile->dataHash), object->objectHash, colour))
        return false;
    // Queued for upload and not for drawing: the emission state is already current, and the
    // materials need no new pass.
    pendingInputUploads.InsertUnique(tile->systemId);
    return true;
}

// Marks just the tiles a rectangle touches, given in fractions of the object's grid from 0 to 1.
// An object without a usable grid falls back to marking by instance id.
bool LightingDataManager::UpdateMaterialsInRect(int32_t instanceId, float x, float y, float width, float height)
{
    LightingSettings* settings = LightingSettings::Get();
    int32_t firstTile = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    if (settings == nullptr || !settings->GetAtlasData().FindGridOfObject(instanceId, firstTile, columns, rows) ||
        columns <= 0 || rows <= 0)
        return UpdateMaterials(instanceId);
    const float cellWidth = float(1.0 / double(columns));
    const float cellHeight = float(1.0 / double(rows));
    // Starts round down and ends round up, so partly covered cells are included. With 4 columns, x
    // 0.3 and width 0.3, the start is floor(1.2) = 1 and the end is ceil(2.4) = 3, which marks
    // columns 1 and 2. A rectangle wholly outside clamps to an empty range, and the result is
    // still true.
    const int32_t x0 = CellBound(std::floor(double(x) / double(cellWidth)), columns);
    const int32_t x1 = CellBound(std::ceil(double(x + width) / double(cellWidth)), columns);
    const int32_t y0 = CellBound(std::floor(double(y) / double(cellHeight)), rows);
    const int32_t y1 = CellBound(std::ceil(double(y + height) / double(cellHeight)), rows);
    const LightmapAtlasData& atlas = settings->GetAtlasData();
    for (int32_t row = y0; row < y1; ++row) {
        for (int32_t column = x0; column < x1; ++column) {
            // Tiles lie row by row from the first one: with first tile 10 and 4 columns, row 1 and
            // column 2 give 10 + 4 + 2 = 16. The sum is made in 64 bits so that it cannot overflow
            // before the range check.
            const int64_t tile = int64_t(firstTile) + int64_t(row) * columns + column;
            if (tile >= 0 && tile < int64_t(atlas.tiles.Size()))
                pendingMaterialUpdates.InsertUnique(atlas.tiles[uint32_t(tile)].systemId);
        }
    }
    return true;
}

// Covers the systems registered in systemObjects; they are redrawn at the next
// RenderPendingMaterials.
void LightingDataManager::MarkAllSystemsDirty()
{
    for (const auto& [systemId, system] : systemObjects)
        pendingMaterialUpdates.InsertUnique(systemId);
}

// Draws the marked systems and queues those that succeeded for upload. The whole set is cleared at
// the end, so a system whose drawing failed waits until it is marked again, and a mark made during
// the loop would be lost.
void LightingDataManager::RenderPendingMaterials()
{
    for (const Hash128& systemId : pendingMaterialUpdates.Keys())
        if (RenderSystemInputs(systemId))
            pendingInputUploads.InsertUnique(systemId);
    pendingMaterialUpdates.Clear();
}

// Goes from system id to data hash to store entry. The result is null for an id that is not
// registered or whose data has been unloaded.
SystemDataEntry* LightingDataManager::FindSystemEntry(const Hash128& systemId)
{
    const auto hash = idToDataHash.find(systemId);
    return hash != idToDataHash.end() ? store.FindSystem(hash->second) : nullptr;
}

// Builds the runtime objects and both input buffers on first use. It may be called repeatedly: a
// call after a partial failure makes just the pieces still missing.
bool LightingDataManager::EnsureRuntimeState(SystemDataEntry& entry)
{
    // The first runtime object serves as the sign that the set was built.
    if (entry.runtimeObjects.objects[0] != nullptr && entry.albedoBuffer != nullptr && entry.emissionBuffer != nullptr)
        return true;
    if (entry.descriptor == nullptr || entry.layout == nullptr || entry.systemRecord == nullptr)
        return false;
    if (entry.runtimeObjects.objects[0] == nullptr &&
        !GIBuildRuntimeObjects(*entry.systemRecord, *entry.layout, entry.runtimeObjects))
        return false;
    // Buffers that exist stay: the library may still hold them as the system's inputs, and
    // their size follows the descriptor, which does not change while the entry lives.
    const size_t bytes = GIDescriptorInputSize(*entry.descriptor, 1);
    if (entry.albedoBuffer == nullptr)
        entry.albedoBuffer = NewInputBuffer(bytes);
    if (entry.emissionBuffer == nullptr)
        entry.emissionBuffer = NewInputBuffer(bytes);
    return entry.albedoBuffer != nullptr && entry.emissionBuffer != nullptr;
}

// Draws into temporary images at double size, reduces them into the entry's buffers, then applies
// the emission. A true result means that the inputs are ready for UploadSystemInputs.
bool LightingDataManager::RenderSystemInputs(const Hash128& systemId)
{
    SystemDataEntry* entry = FindSystemEntry(systemId);
    const InputRenderer renderer = GetInputRenderer();
    if (entry == nullptr || !EnsureRuntimeState(*entry) || renderer == nullptr)
        return false;
    const int32_t width = GIDescriptorOutputWidth(*entry->descriptor);
    const int32_t height = GIDescriptorOutputHeight(*entry->descriptor);
    // Checked before the shift and the byte count below, which therefore work on positive sizes no
    // larger than MaximumSize.
    if (width <= 0 || height <= 0 || width > Texture2D::MaximumSize || height > Texture2D::MaximumSize)
        return false;
    // For a 64 x 32 input the drawing is 128 x 64 and takes 128 * 64 * 4 = 32768 bytes; one
    // reduction level brings it back to 64 x 32.
    const int32_t drawnWidth = width << InputReductionLevels;
    const int32_t drawnHeight = height << InputReductionLevels;
    const size_t drawnBytes = size_t(drawnWidth) * size_t(drawnHeight) * InputTexelBytes;
    std::vector<uint8_t> albedo(drawnBytes, 0);
    std::vector<uint8_t> emission(drawnBytes, 0);
    // The renderer fills the temporaries, so when it fails the entry keeps its previous inputs.
    if (!renderer(systemId, *entry, drawnWidth, drawnHeight, albedo.data(), emission.data()))
        return false;
    // Both calls use the shared inputWork, one after the other. A failure in the second leaves the
    // albedo already replaced, but the false result keeps the system out of the upload queue.
    if (!PostProcessGIInput(albedo.data(), drawnWidth, drawnHeight, entry->albedoBuffer, InputReductionLevels,
                            InputDilationPasses, true, nullptr, inputWork) ||
        !PostProcessGIInput(emission.data(), drawnWidth, drawnHeight, entry->emissionBuffer, InputReductionLevels,
                            InputDilationPasses, true, nullptr, inputWork))
        return false;
    // Colours set on single objects stay over what their materials drew.
    const GIInputImage image{entry->emissionBuffer, width, height, width * InputTexelBytes};
    return GIApplyEmissionInput(entry->runtimeObjects.objects[1], *entry->layout, image, EmissionInputScale, 1,
                                entry->runtimeObjects.objects[2]);
}

// Unlike the drawing path it builds nothing: a system whose runtime state is not there yet gives
// false.
bool LightingDataManager::UploadSystemInputs(const Hash128& systemId)
{
    SystemDataEntry* entry = FindSystemEntry(systemId);
    if (backend == nullptr || entry == nullptr || entry->albedoBuffer == nullptr || entry->emissionBuffer == nullptr ||
        entry->runtimeObjects.objects[0] == nullptr || entry->layout == nullptr)
        return false;
    // The command carries the addresses of the entry's own buffers, so they must stay in place
    // while the library uses them as inputs.
    const SetSystemInputsCommand command(systemId, entry->albedoBuffer, entry->emissionBuffer);
    return DeliverCommand(backend->UpdateObject(), command);
}
