/*
 * Implements a scene's lifetime, its root list and its per-scene managers. Roots are linked and
 * unlinked through Transform, and the walks here turn list nodes back into transforms.
 * CollectSceneObjects, fed by a load queue or by the empty one of CreateDefaultSceneObjects, fills
 * the four references; InstallSceneObjects then publishes them in the global manager slots. Index
 * i of the array stands for slot 24 + i throughout.
 */
#include "runtime/scene.h"

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/load_queue.h"
#include "objects/manager_object.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/scene_root_slots.h"
#include "objects/transform/transform.h"

namespace {

// The link's node is its first member, so the list's node is the link itself.
Transform* OwnerOfNode(ListNode* node) { return reinterpret_cast<TransformSceneLink*>(node)->owner; }

}  // namespace

Scene* Scene::Create(std::string_view path, std::string_view dataFile, const Hash128& hash, int32_t buildIndex)
{
    return NewLabelled<Scene>(SceneLabel, path, dataFile, hash, buildIndex, NextRuntimeInstanceId());
}

Scene::Scene(std::string_view scenePath, std::string_view data, const Hash128& sceneHash, int32_t index,
             int32_t sceneHandle)
    : handle(sceneHandle), dataFile(data), buildIndex(index)
{
    // The head must form an empty ring before anything links to it or tests it, the destructor's
    // unlinking included.
    roots.InitEmptyHead();
    SetPath(scenePath, sceneHash);
}

Scene::~Scene()
{
    // A scene freed with roots still listed would leave them pointing at it.
    UnlinkAllRoots();
}

void Scene::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference, and only one thread can see it.
    if (referenceCount.fetch_sub(1) == 1)
        DeleteLabelled(this, SceneLabel);
}

void Scene::SetPath(std::string_view value, const Hash128& valueHash)
{
    path.assign(value.data(), value.size());
    name = PathGetFileNameWithoutExtension(value);
    hash = valueHash;
}

NativeObject* Scene::GetSceneObject(int32_t slot) const
{
    // Slots 24 to 27 map to indexes 0 to 3; other numbers give null without touching the array.
    if (slot < FirstSceneObjectSlot || slot >= FirstSceneObjectSlot + SceneObjectCount)
        return nullptr;
    return sceneObjects[slot - FirstSceneObjectSlot].Dereference();
}

// ---- Roots --------------------------------------------------------------------------------------

void Scene::LinkRoot(Transform* transform)
{
    if (transform != nullptr)
        Transform::LinkToScene(transform, this);
}

uint32_t Scene::CountRoots() const
{
    uint32_t count = 0;
    for (const ListNode* node = roots.Next(); node != &roots; node = node->Next())
        ++count;
    return count;
}

void Scene::GetRoots(DynamicArray<Transform*>& out) const
{
    for (const ListNode* node = roots.Next(); node != &roots; node = node->Next())
        out.PushBack(OwnerOfNode(const_cast<ListNode*>(node)));
}

Transform* Scene::FirstRoot() const { return roots.IsEmptyHead() ? nullptr : OwnerOfNode(roots.Next()); }

void Scene::UnlinkAllRoots()
{
    // The head is read again on each turn, because unlinking changes the list and a saved next
    // node could be stale.
    while (!roots.IsEmptyHead())
        Transform::UnlinkFromScene(OwnerOfNode(roots.Next()));
}

void Scene::DestroyRoots()
{
    while (!roots.IsEmptyHead()) {
        Transform* root = OwnerOfNode(roots.Next());
        // The root may be gone after this call, so its pointer is only compared below, and used
        // again only if the list still holds it.
        DestroyObjectChecked(root->GetEntity(), false);
        // A refused or deferred destruction must not keep the loop on the same root.
        if (!roots.IsEmptyHead() && OwnerOfNode(roots.Next()) == root)
            Transform::UnlinkFromScene(root);
    }
}

// ---- Scene objects ------------------------------------------------------------------------------

void Scene::DestroySceneObjects()
{
    for (ObjectRef& reference : sceneObjects) {
        if (reference.instanceId == 0)
            continue;
        DestroyObjectChecked(reference.Dereference(), false);
        // Zeroing makes a second call skip the object.
        reference.instanceId = 0;
    }
}

void Scene::InstallSceneObjects() const
{
    for (int32_t index = 0; index < SceneObjectCount; ++index) {
        if (sceneObjects[index].instanceId == 0)
            continue;
        // A reference that resolves to nothing leaves the slot's present manager in place.
        if (NativeObject* object = sceneObjects[index].Dereference())
            SetGlobalManager(FirstSceneObjectSlot + index, object);
    }
}

void Scene::CollectSceneObjects(const LoadQueue& queue)
{
    const GlobalManagerTable& table = GlobalManagerTable::Get();
    // Old references are forgotten, not destroyed. Left set, an available one would count as the
    // first found and turn the queue's own object into a reported duplicate.
    for (ObjectRef& reference : sceneObjects)
        reference.instanceId = 0;
    const LoadQueue::Bucket& managers = queue.GetBucket(LoadBucket::Managers);
    for (int32_t index = 0; index < SceneObjectCount; ++index) {
        const TypeRecord* type = table.slotTypes[FirstSceneObjectSlot + index];
        // A slot without a registered class is skipped in both passes and keeps a zero reference.
        if (type == nullptr)
            continue;
        ObjectRef& reference = sceneObjects[index];
        for (const LoadQueueItem& item : managers) {
            if (item.typeRecord != type)
                continue;
            // Only an available earlier find makes this item a duplicate; a rejected or
            // unavailable one lets the next item of the type take its place.
            if (reference.instanceId != 0 && IsObjectAvailable(reference.instanceId)) {
                const CoreString message = FormatString(
                    "A scene holds more than one %s; the first one found stays the scene's", type->name);
                ReportAt(message.c_str(), ReportMode::Error);
                continue;
            }
            // The type matched exactly, but the object must also exist and derive from
            // PerSceneManager; otherwise the reference returns to 0 and the second pass supplies a
            // default.
            NativeObject* object = ObjectRef::Dereference(item.instanceId);
            reference.instanceId =
                object != nullptr && object->IsDerivedFrom(PerSceneManager::typeRecord) ? item.instanceId : 0;
        }
    }
    for (int32_t index = 0; index < SceneObjectCount; ++index) {
        const TypeRecord* type = table.slotTypes[FirstSceneObjectSlot + index];
        ObjectRef& reference = sceneObjects[index];
        // This pass also replaces a reference that is set but whose object is unavailable.
        if (type == nullptr || (reference.instanceId != 0 && IsObjectAvailable(reference.instanceId)))
            continue;
        NativeObject* object = ProduceObject(type, 0, DefaultSceneObjectLabel, CreateMode::Normal);
        if (object == nullptr) {
            reference.instanceId = 0;
            continue;
        }
        object->Reset();
        object->OnLoaded(LoadMode::InPlace);
        object->SetName(type->name);
        // The object was produced with id 0, so the reference takes the id the object itself
        // reports.
        reference.instanceId = object->GetInstanceId();
    }
}

void Scene::CreateDefaultSceneObjects()
{
    LoadQueue queue;
    queue.Init(LabelTempThread);
    // With no managers queued the first pass finds nothing, so every slot with a registered class
    // goes on to the default step.
    CollectSceneObjects(queue);
    queue.Release();
}
