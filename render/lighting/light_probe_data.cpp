/*
 * Holds the baked probe data and publishes it to the renderer as raw pointers and counts. A read
 * and SetMesh both end in AfterFieldsRead, which checks the data, empties the asset if a check
 * fails, rebuilds the render view and then raises the change. The two coefficient setters repeat
 * those last two steps. Because the view points into the arrays, RebuildRenderView has to follow a
 * change to them and come before the notification.
 */
#include "render/lighting/light_probe_data.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device_access.h"
#include "objects/native_class_registration.h"
#include "render/lighting/lighting_settings.h"

namespace {

// Lower bound by halving in Hash128 order, then an equality test.
template <class Entries, class KeyOf>
const auto* FindExact(const Entries& entries, size_t count, const Hash128& key, KeyOf keyOf)
{
    // Needs entries sorted by key: those before low are below the key, those from high on are not.
    // With keys 10, 20, 30 and key 20, middle 1 sets high to 1, middle 0 sets low to 1, and the
    // loop ends on entry 1. Among duplicates the first is found.
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (keyOf(entries[middle]) < key)
            low = middle + 1;
        else
            high = middle;
    }
    // low equals count when every key is smaller or there are no entries, so the bounds test has
    // to come before the access.
    return low < count && keyOf(entries[low]) == key ? &entries[low] : nullptr;
}

bool Below(int32_t value, int32_t limit) { return value >= 0 && value < limit; }

}  // namespace

int32_t ProbeSetLookup::FindOffset(const Hash128& key) const
{
    // Searches the copies made by the last RebuildSetLookup, not the mesh's own records.
    const auto* found = FindExact(entries, entries.size(), key, [](const auto& entry) { return entry.first; });
    return found != nullptr ? found->second.offset : -1;
}

void LightProbeData::RegisterClass() { RegisterNativeClass<LightProbeData, NamedObject>("LightProbes"); }

LightProbeData::LightProbeData(MemoryLabel label, CreateMode mode)
    : NamedObject(label, mode), mesh(ArrayLabel, SetLabel), coefficients(ArrayLabel), occlusion(ArrayLabel),
      cellProbes(ArrayLabel)
{
    // WalkView receives nothing but the view, so the mesh it has to walk travels along as a
    // pointer to this object's member.
    renderView.walk = &WalkView;
    renderView.mesh = &mesh;
}

LightProbeData* LightProbeData::GetCurrent()
{
    const LightingSettings* settings = LightingSettings::Get();
    return settings != nullptr ? settings->GetLightProbeData() : nullptr;
}

void LightProbeData::RaiseChanged() { GlobalCallbacks::Get().Invoke<GlobalList::LightProbeDataChanged>(); }

void LightProbeData::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    reading = false;
    const char* broken = nullptr;
    if (!IsConsistent(broken)) {
        Report(FormatString("Light probes '%s' are not consistent (%s); they are not used", GetName(), broken).c_str(),
               0, "", 0, ReportMode::Error, GetInstanceId(), 0, 0);
        DropAll();
    }
    // Runs after a drop as well, so that listeners to the change find a view of the emptied arrays
    // rather than the old pointers and counts.
    RebuildRenderView();
    RaiseChanged();
}

bool LightProbeData::IsConsistent(const char*& broken) const
{
    const int32_t probes = mesh.ProbeCount();
    const int32_t cells = int32_t(mesh.tetrahedra.Size());
    for (const LightProbeTetrahedron& cell : mesh.tetrahedra) {
        // A negative fourth vertex marks a cell with three probes. With 10 probes, vertices 4, 7,
        // 9, -1 pass and 4, 7, 10, -1 fail.
        const int32_t vertices = cell.vertices[3] >= 0 ? 4 : 3;
        for (int32_t i = 0; i < vertices; ++i)
            if (!Below(cell.vertices[i], probes)) {
                broken = "a tetrahedron's probe index is out of range";
                return false;
            }
        // Unlike the fourth vertex, a neighbour may not be negative.
        for (const int32_t neighbour : cell.neighbours)
            if (!Below(neighbour, cells)) {
                broken = "a tetrahedron's neighbour index is out of range";
                return false;
            }
    }
    if (int32_t(coefficients.Size()) != probes || int32_t(occlusion.Size()) != probes) {
        broken = "the coefficient or occlusion count differs from the probe count";
        return false;
    }
    // The sum is taken in 64 bits because two large 32-bit values could overflow and slip under
    // the limit. An empty set whose offset equals the probe count passes.
    for (const ProbeSetRecord& set : mesh.probeSets)
        if (set.offset < 0 || set.size < 0 || int64_t(set.offset) + set.size > probes) {
            broken = "a probe set lies outside the probes";
            return false;
        }
    for (const ProbeSetIndexEntry& entry : mesh.setIndexMap)
        if (!Below(entry.index, int32_t(mesh.probeSets.Size()))) {
            broken = "a probe set index is out of range";
            return false;
        }
    return true;
}

// Leaves the render view as it was, so the caller has to rebuild it afterwards.
void LightProbeData::DropAll()
{
    mesh.tetrahedra.Resize(0);
    mesh.hullRays.Resize(0);
    mesh.probeSets.Resize(0);
    mesh.positions.Resize(0);
    mesh.setIndexMap.Resize(0);
    coefficients.Resize(0);
    occlusion.Resize(0);
    setLookup.entries.clear();
}

void LightProbeData::RebuildRenderView()
{
    // The view takes cells as bare probe quadruples, so the vertices are copied out of the larger
    // records. If the memory can't be had, the view shows no cells at all rather than a partly
    // filled list.
    if (cellProbes.Resize(mesh.tetrahedra.Size()))
        for (uint32_t index = 0; index < mesh.tetrahedra.Size(); ++index)
            std::memcpy(cellProbes[index].probes, mesh.tetrahedra[index].vertices, sizeof(cellProbes[index].probes));
    else
        cellProbes.Resize(0);
    renderView.probeCount = mesh.ProbeCount();
    renderView.tetrahedra = cellProbes.Data();
    renderView.tetrahedronCount = cellProbes.Size();
    renderView.coefficients = coefficients.Data();
    renderView.coefficientCount = coefficients.Size();
    renderView.occlusion = occlusion.Data();
    renderView.occlusionCount = occlusion.Size();
    renderView.secondaryCoefficients = realtimeCoefficients != nullptr ? realtimeCoefficients->Data() : nullptr;
    renderView.secondaryCount = realtimeCoefficients != nullptr ? realtimeCoefficients->Size() : 0;
}

bool LightProbeData::WalkView(const LightProbeSetView& view, const Vector3f& position, int32_t start,
                              ProbeInterpolation& out)
{
    // The cast holds because WalkView is installed only in renderView, which is a RenderView.
    const LightProbeMesh& walked = *static_cast<const RenderView&>(view).mesh;
    int32_t index = start;
    float weights[4] = {};
    float t = 0.0f;
    walked.FindTetrahedron(position, index, weights, t);
    std::copy(weights, weights + 4, out.weights);
    out.extra = t;
    out.tetrahedron = index;
    // The output is filled in either case; the result tells whether a cell was found with no
    // negative weight. Weights 0.5, 0.3, 0.3, -0.1 give false.
    return index >= 0 && weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f;
}

void LightProbeData::SetCoefficients(const SphericalHarmonicsL2* records, int32_t count)
{
    if (count != GetProbeCount() || (count > 0 && records == nullptr))
        return;
    if (!coefficients.Resize(uint32_t(count)))
        return;
    // With a count of zero, records may be null, which memcpy must not be given even for zero
    // bytes.
    if (count > 0)
        std::memcpy(coefficients.Data(), records, size_t(count) * sizeof(SphericalHarmonicsL2));
    RebuildRenderView();
    RaiseChanged();
}

void LightProbeData::SetRealtimeCoefficients(const DynamicArray<SphericalHarmonicsL2>* array)
{
    if (array != nullptr && int32_t(array->Size()) != GetProbeCount())
        return;
    FinishThreadGraphicsDevice();
    // Only the pointer is kept, while the view caches the array's data address and size. The owner
    // must keep the array alive and hand it over again if its storage moves.
    realtimeCoefficients = array;
    RebuildRenderView();
    RaiseChanged();
}

std::pair<int32_t, int32_t> LightProbeData::FindProbeSetRange(const Hash128& key) const
{
    const auto* found = FindExact(mesh.setIndexMap, mesh.setIndexMap.Size(), key,
                                  [](const ProbeSetIndexEntry& entry) { return entry.key; });
    // The key leads to a set index and the index to the record: an entry with index 2, whose set
    // has offset 40 and size 12, gives (40, 12).
    if (found == nullptr || !Below(found->index, int32_t(mesh.probeSets.Size())))
        return {-1, 0};
    const ProbeSetRecord& set = mesh.probeSets[uint32_t(found->index)];
    return {set.offset, set.size};
}

void LightProbeData::RebuildSetLookup()
{
    setLookup.entries.clear();
    setLookup.entries.reserve(mesh.probeSets.Size());
    for (const ProbeSetRecord& set : mesh.probeSets)
        setLookup.entries.emplace_back(set.hash, set);
    // FindExact depends on this order. Sets with equal hashes end up in no particular order, so
    // which of them a lookup returns is not fixed.
    std::sort(setLookup.entries.begin(), setLookup.entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

void LightProbeData::SetMesh(LightProbeMesh&& newMesh, DynamicArray<SphericalHarmonicsL2>&& newCoefficients,
                             DynamicArray<ProbeOcclusionRecord>&& newOcclusion)
{
    mesh.tetrahedra = std::move(newMesh.tetrahedra);
    mesh.hullRays = std::move(newMesh.hullRays);
    mesh.probeSets = std::move(newMesh.probeSets);
    mesh.positions = std::move(newMesh.positions);
    mesh.setIndexMap = std::move(newMesh.setIndexMap);
    coefficients = std::move(newCoefficients);
    occlusion = std::move(newOcclusion);
    // Puts the asset in the same state as during a read, so AfterFieldsRead can finish both.
    // Mismatched arrays are therefore not refused here but end in a report and an empty asset.
    reading = true;
    AfterFieldsRead();
}
