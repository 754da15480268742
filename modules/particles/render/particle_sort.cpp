/*
 * Builds the order in which a renderer draws its particles. SortParticles turns the view matrices
 * into a depth plane, has ComputeSortKeys write one index and key per particle, has OrderEntries
 * rearrange them and then pads the tail. The caller's entries array carries the state between
 * these steps; OrderEntries takes and frees a scratch buffer of its own. The keys must be written
 * before the ordering, and the padding comes last because it copies the sorted tail.
 */
#include "modules/particles/render/particle_sort.h"

#include <cmath>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "modules/particles/particle_data.h"

namespace {

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// NaN fails this comparison and so takes the limit; testing d > DepthLimit instead would let it
// through.
float DepthKey(float d) { return d < ParticleSort::DepthLimit ? d : ParticleSort::DepthLimit; }

}  // namespace

bool ParticleSortEntry::GreaterKey(const ParticleSortEntry& a, const ParticleSortEntry& b)
{
    return Bits(b.key) < Bits(a.key);
}

void ParticleSort::ComputeSortKeys(ParticleSortEntry* entries, const float (&plane)[4], const ParticleData& data,
                                   uint16_t sortMode)
{
    const uint32_t count = data.ParticleCount();
    const float* x = data.position[0].Floats();
    const float* y = data.position[1].Floats();
    const float* z = data.position[2].Floats();
    const float* age = data.ageFraction.Floats();
    uint32_t i = 0;
    // Four at a time while four remain, then one at a time: the same keys either way.
    for (; i + 4 <= count; i += 4)
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const uint32_t at = i + lane;
            float key;
            // Life keys stop at 0: an age past the limit would give a negative float, whose set
            // sign bit would sort it ahead of the positive keys.
            if (sortMode == ParticleRenderSettings::ByDepth)
                key = DepthKey(plane[0] * x[at] + plane[1] * y[at] + plane[2] * z[at] + plane[3]);
            else if (sortMode == ParticleRenderSettings::ByRemainingLife)
                key = std::fmax(0.0f, LifetimeLimit - age[at]);
            else
                key = age[at];
            entries[at] = ParticleSortEntry{at, key};
        }
    for (; i < count; ++i) {
        float key;
        if (sortMode == ParticleRenderSettings::ByDepth)
            key = DepthKey(plane[0] * x[i] + plane[1] * y[i] + plane[2] * z[i] + plane[3]);
        else if (sortMode == ParticleRenderSettings::ByRemainingLife)
            key = std::fmax(0.0f, LifetimeLimit - age[i]);
        else
            key = age[i];
        entries[i] = ParticleSortEntry{i, key};
    }
}

void ParticleSort::OrderEntries(ParticleSortEntry* entries, uint32_t count)
{
    if (count < 2)
        return;
    auto* scratch = static_cast<ParticleSortEntry*>(
        MemAlloc(sizeof(ParticleSortEntry) * size_t(count), 16, LabelTempThread, 0));
    // Larger keys first: an ascending sort of the inverted bit patterns.
    uint32_t histogram[4][256] = {};
    // One read of the keys serves all four passes, since a pass moves entries without changing how
    // many keys hold a given byte.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t inverted = ~Bits(entries[i].key);
        for (int pass = 0; pass < 4; ++pass)
            ++histogram[pass][(inverted >> (8 * pass)) & 0xFF];
    }
    ParticleSortEntry* from = entries;
    ParticleSortEntry* to = scratch;
    // The lowest byte goes first and equal bytes keep their order, so a later pass preserves what
    // the earlier ones settled. Key 2.0 inverts to 0xBFFFFFFF and 1.0 to 0xC07FFFFF, so 2.0 comes
    // out ahead.
    for (int pass = 0; pass < 4; ++pass) {
        // A byte every key shares changes nothing.
        if (histogram[pass][(~Bits(from[0].key) >> (8 * pass)) & 0xFF] == count)
            continue;
        uint32_t offsets[256];
        uint32_t running = 0;
        for (int byte = 0; byte < 256; ++byte) {
            offsets[byte] = running;
            running += histogram[pass][byte];
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t byte = (~Bits(from[i].key) >> (8 * pass)) & 0xFF;
            to[offsets[byte]++] = from[i];
        }
        ParticleSortEntry* swap = from;
        from = to;
        to = swap;
    }
    // A skipped pass swaps nothing, so the result can end in either buffer.
    if (from != entries)
        std::memcpy(entries, from, sizeof(ParticleSortEntry) * size_t(count));
    MemFree(scratch, LabelTempThread);
}

void ParticleSort::SortParticles(const Matrix4x4f& simulationToView, const Matrix4x4f& viewToSimulation,
                                 const ParticleData& data, uint16_t sortMode, ParticleSortEntry* entries)
{
    const uint32_t count = data.ParticleCount();
    if (count == 0)
        return;
    float n[3] = {simulationToView.data[2], simulationToView.data[6], simulationToView.data[10]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0f)
        for (float& component : n)
            component /= length;
    const float* c = viewToSimulation.data + 12;
    // The last term makes the depth 0 at the camera position c.
    const float plane[4] = {n[0], n[1], n[2], -(n[0] * c[0] + n[1] * c[1] + n[2] * c[2])};
    ComputeSortKeys(entries, plane, data, sortMode);
    OrderEntries(entries, count);
    // Five entries pad to eight: slots 5 to 7 repeat entry 4.
    const uint32_t padded = (count + 3) & ~3u;
    for (uint32_t i = count; i < padded; ++i)
        entries[i] = entries[count - 1];
}
