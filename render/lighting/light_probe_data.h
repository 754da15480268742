#pragma once
// LightProbeData (persistent id 258, base NamedObject): the baked light probes of the loaded
// scenes: positions, the tetrahedral mesh over them with its outer cells, named probe sets,
// one spherical-harmonics record and one light occlusion record per probe. The realtime
// lighting fills coefficients of its own and hands them over; the render pipeline reads all of
// it through GetRenderView, once per render.
//
// Stored form after the name: tetrahedra (80 bytes each), hull rays, probe sets (hash, offset,
// size), positions, the set index map (key, index; sorted, read and written in stored order),
// coefficients (27 floats), occlusion (each member an array holding one value). Hash bytes keep
// their order in the byte-swapped read.
//
// Every read is checked against what the rest of the engine relies on: cell vertices below the
// probe count, neighbours below the cell count, one coefficient and one occlusion record per
// probe, sets within the probes and set indices below the set count. Data that breaks any of
// them is reported once with the asset's name and dropped whole, so the asset holds no probes
// and callers skip probe work.
//
// Every change, and the end of every transfer (the write and the remap included), raises
// GlobalCallbacks list 49, light probe data changed. Main thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "math/spherical_harmonics_l2.h"
#include "objects/named_object.h"
#include "render/lighting/light_probe_mesh.h"
#include "render/lighting/probe_occlusion_form.h"
#include "render/pipeline/scene_lighting_context.h"

// The probe sets by hash, sorted: (key, copy of the record).
struct ProbeSetLookup {
    std::vector<std::pair<Hash128, ProbeSetRecord>> entries;
    // The offset of the set with exactly this key, else -1.
    int32_t FindOffset(const Hash128& key) const;
};

class LightProbeData : public NamedObject {
public:
    static constexpr int32_t PersistentId = 258;
    static constexpr MemoryLabel ArrayLabel = Label68;
    static constexpr MemoryLabel SetLabel = Label79;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    LightProbeData(MemoryLabel label, CreateMode mode);

    // The asset the lighting settings in slot 26 refer to; null without settings or asset.
    static LightProbeData* GetCurrent();

    int32_t GetProbeCount() const { return mesh.ProbeCount(); }
    const LightProbeMesh& GetMesh() const { return mesh; }
    const DynamicArray<SphericalHarmonicsL2>& GetCoefficients() const { return coefficients; }
    const DynamicArray<ProbeOcclusionRecord>& GetOcclusion() const { return occlusion; }
    const DynamicArray<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return realtimeCoefficients; }

    // Replaces the baked coefficients with count records and raises list 49. The caller checks
    // that count is the probe count (the script binding raises otherwise); a mismatch is ignored.
    void SetCoefficients(const SphericalHarmonicsL2* records, int32_t count);
    // Null, or an array of one record per probe: waits for the device (render work may still
    // read the previous array), stores the pointer and raises list 49. Any other size is ignored.
    // The asset never frees the array.
    void SetRealtimeCoefficients(const DynamicArray<SphericalHarmonicsL2>* array);

    // The set with exactly this key in the set index map: (offset, size), else (-1, 0).
    std::pair<int32_t, int32_t> FindProbeSetRange(const Hash128& key) const;
    // One (hash, record) pair per set, sorted by hash.
    void RebuildSetLookup();
    const ProbeSetLookup& GetSetLookup() const { return setLookup; }

    // The probe set as the render pipeline's lighting context reads it, with the mesh's walk;
    // valid until the asset next changes.
    const LightProbeSetView& GetRenderView() const { return renderView; }

    // Installs the data and runs the load checks (tests and tools build assets this way).
    void SetMesh(LightProbeMesh&& newMesh, DynamicArray<SphericalHarmonicsL2>&& newCoefficients,
                 DynamicArray<ProbeOcclusionRecord>&& newOcclusion);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.PackedArray("tetrahedra", mesh.tetrahedra, "the tetrahedra of light probes");
        visitor.PackedArray("hullRays", mesh.hullRays, "the hull rays of light probes");
        visitor.Sequence("probeSets", mesh.probeSets, 0, "the probe sets of light probes");
        visitor.PackedArray("positions", mesh.positions, "the positions of light probes");
        visitor.Sequence("setIndexMap", mesh.setIndexMap, 0, "the probe set index of light probes");
        visitor.PackedArray("coefficients", coefficients, "the coefficients of light probes");
        visitor.Sequence("occlusion", FieldList::ElementsAs<ProbeOcclusionForm>(occlusion), 0,
                         "the occlusion of light probes");
        // A read raises the change once its data is checked (AfterFieldsRead).
        if (!reading)
            RaiseChanged();
    }
    void BeforeRead() { reading = true; }
    void AfterFieldsRead();

private:
    static void RaiseChanged();
    // The invariants of the data; false names the first one broken.
    bool IsConsistent(const char*& broken) const;
    void DropAll();
    void RebuildRenderView();

    LightProbeMesh mesh;
    ProbeSetLookup setLookup;
    DynamicArray<SphericalHarmonicsL2> coefficients;
    DynamicArray<ProbeOcclusionRecord> occlusion;
    const DynamicArray<SphericalHarmonicsL2>* realtimeCoefficients = nullptr;

    // The render pipeline's view: the mesh's cells as probe quadruples, and the arrays.
    struct RenderView : LightProbeSetView {
        const LightProbeMesh* mesh = nullptr;
    };
    static bool WalkView(const LightProbeSetView& view, const Vector3f& position, int32_t start,
                         ProbeInterpolation& out);
    DynamicArray<ProbeTetrahedron> cellProbes;
    RenderView renderView;
    bool reading = false;
};
