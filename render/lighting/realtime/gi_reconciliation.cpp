// Keeps the library in step with the systems and probe sets the loaded scenes want: the
// difference between the wanted data hashes and the current ones, removal of what is no longer
// wanted, creation and registration of what is new, and the publication of the resulting
// realtime lightmap textures to the lighting settings.

#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/texture/texture2d.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_commands.h"
#include "render/lighting/realtime/lighting_data_manager.h"

namespace {

// The library's output kind of a system's realtime lightmaps.
constexpr int32_t OutputKind = 6;

// The format must hold one string placeholder, which receives the hash as hexadecimal text.
void ReportForHash(const char* format, const Hash128& hash, uint32_t mode = ReportMode::Error)
{
    const CoreString message = FormatString(format, hash.ToHexString().c_str());
    ReportAt(message.c_str(), mode);
}

// The id is the first 16 bytes of the record, so the caller must pass at least that many readable
// bytes.
Hash128 IdOfRecord(const uint8_t* header)
{
    Hash128 id;
    std::copy(header, header + 16, id.bytes);
    return id;
}

}  // namespace

// With an empty wanted set, every current system and probe set falls into the removed half of the
// difference. Nothing is added, so the default lookup is not consulted.
void LightingDataManager::ReconcileNothing(bool releaseData)
{
    SortedHashVector<Hash128> none(MemoryLabel::LabelCoreRecords);
    ReconcileSystems(none, releaseData);
    ReconcileProbeSets(none, releaseData, ProbeSetLookup{});
}

void LightingDataManager::ReconcileSystems(SortedHashVector<Hash128>& wanted, bool releaseData)
{
    // A backend made here reconciles with the store first; the difference is taken after it.
    EnsureBackend();
    // Removed elements are pairs of data hash and system id, added ones are bare data hashes. With
    // A and B current and B and C wanted, A is removed, C is added and B is left untouched.
    SortedHashDifference<HashKeyPair> difference;
    if (backend == nullptr || currentSystems.Difference(wanted, difference) == 0)
        return;
    // Removals run before additions, so the output counts of the old systems are given back before
    // new systems take theirs.
    ApplySystemRemovals(difference.removed);
    for (const Hash128& dataHash : difference.added)
        AddSystemFromStore(dataHash);
    backend->RequestUpdateAll(GIBackendBase::EverySystem);
    // The stored data goes last, after the systems built from it have left the backend, and each
    // unload is preceded by a wait for pending work. Without releaseData the entries stay in the
    // store, and a system wanted again can be built without loading.
    if (releaseData) {
        for (const HashKeyPair& removed : difference.removed) {
            backend->WaitForPendingWork();
            store.UnloadSystem(removed.key);
        }
    }
}

void LightingDataManager::ApplySystemRemovals(const DynamicArray<HashKeyPair>& removed)
{
    for (const HashKeyPair& element : removed) {
        const Hash128& systemId = element.second;
        // The order matters: the outputs are reached through the system object, so they are
        // released while it still exists. Once RemoveSystem has freed it, the pointer in
        // systemObjects dangles until the erase below.
        auto found = systemObjects.find(systemId);
        if (found != systemObjects.end())
            backend->ReleaseOutputs(found->second->outputs);
        // The library frees the system object, whose destruction gives back its output counts.
        backend->RemoveSystem(systemId);
        idToDataHash.erase(systemId);
        systemObjects.erase(systemId);
        // The pair is searched again by its data hash, because its place in currentSystems shifts
        // as earlier elements are removed.
        HashKeyPair* current = currentSystems.Find(element.key);
        if (current != currentSystems.end())
            currentSystems.SwapRemove(current);
    }
}

// Builds one system from loaded data in the order create, add, set up outputs, register. The
// tables are filled after the last failure return, so a system that fails is absent from
// currentSystems and appears among the added ones again at the next reconcile that wants it.
bool LightingDataManager::AddSystemFromStore(const Hash128& dataHash)
{
    SystemDataEntry* entry = store.FindSystem(dataHash);
    if (entry == nullptr || entry->descriptor == nullptr) {
        ReportForHash("The data of realtime lighting system %s is not loaded", dataHash);
        return false;
    }
    auto* system = static_cast<GISystemObject*>(backend->CreateSystemObject(*entry->descriptor, entry->systemBlob, 1));
    if (system == nullptr) {
        ReportForHash("Creating realtime lighting system %s failed", dataHash);
        return false;
    }
    // Taken as a copy, because the id is still needed for the removal below, which frees the
    // object that holds the original.
    const Hash128 systemId = system->id;
    // A refused system still belongs to this side and is destroyed here. After a successful add
    // the library owns it, and RemoveSystem is the way to free it.
    if (!backend->AddSystem(system)) {
        GIBackendBase::DestroySystemObject(system);
        ReportForHash("Adding realtime lighting system %s failed", dataHash);
        return false;
    }
    // Both outputs take a count on the shared record; only the first is written by the library.
    int32_t rowTexels = 0;
    // Both calls are made even when the first gives null, because the destructor of the system
    // takes back two counts whenever a record is set. The first call's pointer and row length go
    // to the library.
    float* output = GetOutputPointer(systemId, *system, 0, rowTexels);
    int32_t secondRow = 0;
    GetOutputPointer(systemId, *system, 1, secondRow);
    GIOutputDescription* outputs =
        output != nullptr ? backend->CreateSystemOutputs(*entry->descriptor, output, OutputKind, rowTexels) : nullptr;
    if (outputs == nullptr) {
        // Leaving the system added would orphan it in the library and take two more counts on
        // the record at every retry: the removal frees it and gives back the counts it took.
        backend->RemoveSystem(systemId);
        ReportForHash("Creating the outputs of realtime lighting system %s failed", dataHash);
        return false;
    }
    // Kept on the object so that ApplySystemRemovals can find and release the outputs later.
    system->outputs = outputs;
    const SetSystemEnvironmentCommand environment(systemId, environmentSystemId);
    DeliverCommand(backend->UpdateObject(), environment);
    // These tables must change together: currentSystems maps the data hash to the id, idToDataHash
    // maps it back, and systemObjects leads from the id to the object the library owns.
    currentSystems.Append(HashKeyPair{dataHash, systemId});
    systemObjects[systemId] = system;
    idToDataHash[systemId] = dataHash;
    // A new system has no drawn inputs yet, so it is queued for the next RenderPendingMaterials.
    pendingMaterialUpdates.InsertUnique(systemId);
    return true;
}

// Follows the same steps as ReconcileSystems, but a set that cannot be added is skipped and the
// rest go on. Sets skipped here are not in currentProbeSets and so count as added again next time.
void LightingDataManager::ReconcileProbeSets(SortedHashVector<Hash128>& wanted, bool releaseData,
                                             const ProbeSetLookup& lookup)
{
    EnsureBackend();
    SortedHashDifference<HashKeyPair> difference;
    if (backend == nullptr || currentProbeSets.Difference(wanted, difference) == 0)
        return;
    for (const HashKeyPair& element : difference.removed) {
        backend->RemoveProbeSet(element.second);
        idToDataHash.erase(element.second);
        probeSetObjects.erase(element.second);
        HashKeyPair* current = currentProbeSets.Find(element.key);
        if (current != currentProbeSets.end())
            currentProbeSets.SwapRemove(current);
    }
    for (const Hash128& dataHash : difference.added) {
        ProbeSetEntry* entry = store.FindProbeSet(dataHash);
        if (entry == nullptr || entry->probeSetRecord == nullptr) {
            ReportForHash("The data of realtime lighting probe set %s is not loaded", dataHash);
            continue;
        }
        // A set the probe data does not list yet is left out quietly; the next reconcile tries again.
        const int32_t firstProbe = lookup.FindOffset(dataHash);
        if (firstProbe < 0)
            continue;
        // The probes left from the set's offset to the end of the array. With 100 entries and
        // offset 40 it is 60, and the pointer starts at entry 40; with offset 100 or more the
        // pointer is null and the count passed is 0.
        const int32_t available = int32_t(probeCoefficients.Size()) - firstProbe;
        float* coefficients = available > 0 ? probeCoefficients[uint32_t(firstProbe)].sh : nullptr;
        const void* records = entry->probeRecords != nullptr ? entry->probeRecords->records.Data() : nullptr;
        GIProbeSetBase* probeSet = backend->CreateProbeSetObject(*entry->probeSetRecord, records,
                                                                 std::max(available, 0), coefficients);
        if (probeSet == nullptr) {
            ReportForHash("Creating realtime lighting probe set %s failed", dataHash);
            continue;
        }
        const Hash128 probeSetId = IdOfRecord(entry->probeSetRecord->header);
        // Ownership passes to the library with a successful add, as it does for systems; a refused
        // set is destroyed here.
        if (!backend->AddProbeSet(probeSet)) {
            GIBackendBase::DestroyProbeSetObject(probeSet);
            ReportForHash("Adding realtime lighting probe set %s failed", dataHash);
            continue;
        }
        probeSetObjects[probeSetId] = probeSet;
        idToDataHash[probeSetId] = dataHash;
        currentProbeSets.Append(HashKeyPair{dataHash, probeSetId});
    }
    backend->RequestUpdateAll(GIBackendBase::EverySystem);
    if (releaseData) {
        for (const HashKeyPair& removed : difference.removed) {
            backend->WaitForPendingWork();
            store.UnloadProbeSet(removed.key);
        }
    }
}

// Unloads the stored data of systems that are not current or that the backend does not report as
// in use. Without a backend every entry counts as unused.
void LightingDataManager::ReleaseUnusedSystems()
{
    // The hashes are gathered first, so the walk over systemEntries is over before the store
    // starts unloading.
    std::vector<Hash128> unused;
    for (const auto& [dataHash, entry] : store.systemEntries) {
        HashKeyPair* current = currentSystems.Find(dataHash);
        if (current == currentSystems.end() || backend == nullptr || !backend->IsSystemInUse(current->second))
            unused.push_back(dataHash);
    }
    for (const Hash128& dataHash : unused)
        store.UnloadSystem(dataHash);
}

void LightingDataManager::PublishOutputTextures()
{
    LightingSettings* settings = LightingSettings::Get();
    if (settings == nullptr)
        return;
    const LightmapAtlasData& atlas = settings->GetAtlasData();
    std::vector<LightmapTextureTriple> triples;
    // One triple is pushed for each atlas system, in atlas order, even when textures are missing,
    // so a position in the list matches the same position in atlas.systems.
    triples.reserve(atlas.systems.Size());
    for (const AtlasSystemRecord& record : atlas.systems) {
        // The first tile is enough to find the textures, because the systems of one atlas system
        // share a single output record. An index outside the tile list gives no tile.
        const AtlasTileRecord* tile =
            record.firstTile >= 0 && uint32_t(record.firstTile) < atlas.tiles.Size() ? &atlas.tiles[uint32_t(record.firstTile)] : nullptr;
        const Hash128 dataHash = tile != nullptr ? tile->dataHash : Hash128{};
        Texture2D* textures[3];
        for (int32_t slot = 0; slot < 3; ++slot)
            textures[slot] = GetOutputTexture(dataHash, slot);
        // A warning is given for slot 0 alone; a missing texture in slot 1 or 2 just becomes id 0.
        if (textures[0] == nullptr) {
            const CoreString message = FormatString("Realtime lighting system %s (data %s) has no output texture",
                                                    record.systemHash.ToHexString().c_str(),
                                                    dataHash.ToHexString().c_str());
            ReportAt(message.c_str(), ReportMode::Warning);
        }
        LightmapTextureTriple triple;
        triple.color = textures[0] != nullptr ? textures[0]->GetTextureId() : 0;
        triple.directional = textures[1] != nullptr ? textures[1]->GetTextureId() : 0;
        triple.third = textures[2] != nullptr ? textures[2]->GetTextureId() : 0;
        triples.push_back(triple);
    }
    settings->SetRealtimeOutputTextures(triples.data(), uint32_t(triples.size()));
}
