#pragma once
// Test fixture of the Transform component: the object system started as the engine starts it
// (objects/transform registers with the core classes), entities that each get a Transform,
// and a fake scene manager with real root lists installed in the scene root slots.

#include <cmath>
#include <vector>

#include "objects/message_catalogue.h"
#include "objects/scene_root_slots.h"
#include "objects/transform/transform.h"
#include "tests/objects/entity_test_support.h"

// Reaches the links that only reading sets.
struct TransformTestAccess {
    static DynamicArray<Transform*>& Children(Transform& transform) { return transform.children; }
    static void SetParent(Transform& transform, Transform* parent) { transform.parent = parent; }
};

// A scene with a real root list.
class Scene {
public:
    Scene() { roots.InitEmptyHead(); }
    ~Scene()
    {
        while (!roots.IsEmptyHead())
            ListNode::Unlink(*roots.Next());
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::vector<Transform*> Roots() const
    {
        std::vector<Transform*> out;
        for (ListNode* node = roots.Next(); node != &roots; node = node->Next())
            out.push_back(reinterpret_cast<TransformSceneLink*>(node)->owner);
        return out;
    }

    ListNode roots;
};

struct FakeSceneManager {
    Scene active;
    std::vector<Scene*> integrating;

    static FakeSceneManager*& Current()
    {
        static FakeSceneManager* current = nullptr;
        return current;
    }
    void Install()
    {
        Current() = this;
        SceneRootSlots& slots = GetSceneRootSlots();
        slots.getActiveScene = [] { return &Current()->active; };
        slots.getLastIntegratingScene = []() -> Scene* {
            return Current()->integrating.empty() ? nullptr : Current()->integrating.back();
        };
        slots.addRootTransform = [](Scene* scene, TransformSceneLink& link) { ListNode::Append(scene->roots, link.node); };
        slots.removeRootTransform = [](Scene*, TransformSceneLink& link) { ListNode::Unlink(link.node); };
    }
};

class TransformTest : public EntityTest {
protected:
    void TearDown() override
    {
        EntityTest::TearDown();
        GetSceneRootSlots() = SceneRootSlots();
        FakeSceneManager::Current() = nullptr;
    }

    void RegisterHandlers() override
    {
        EntityTest::RegisterHandlers();
        MessageTable& table = MessageTable::Get();
        for (MessageDescriptor* descriptor : {&BeforeTransformParentChangeMessage, &TransformParentChangedMessage,
                                              &TransformChildrenChangedMessage})
            table.RegisterHandler(Probe::typeRecord, *descriptor, &ProbeHandler, nullptr);
    }

    // An active entity (in its active list) with a reset Transform at index 0 and a listening
    // probe. A root joins a scene's list when a scene manager is installed.
    static Transform* MakeTransform(const char* name, Transform* parent = nullptr)
    {
        Entity* entity = MakeEntity(name);
        Transform* transform = MakeComponent<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        AddComponent(entity);
        entity->OnLoaded(LoadMode::MadeByCode);
        if (parent != nullptr)
            Transform::SetParent(transform, parent, Transform::KeepWorldPose);
        return transform;
    }

    // The owners of the hierarchy's node list from slot 0, in list order.
    static std::vector<Transform*> NodeList(const Transform* transform)
    {
        const TransformHierarchy* hierarchy = transform->GetNodeRef().hierarchy;
        std::vector<Transform*> out;
        int32_t slot = 0;
        for (uint32_t i = 0; i < hierarchy->subtreeCount[0]; ++i) {
            out.push_back(hierarchy->transforms[slot]);
            slot = hierarchy->next[slot];
        }
        return out;
    }
    // The tree of the child arrays, depth first from transform.
    static void DepthFirst(Transform* transform, std::vector<Transform*>& out)
    {
        out.push_back(transform);
        for (uint32_t i = 0; i < transform->GetChildCount(); ++i)
            DepthFirst(transform->GetChild(i), out);
    }
    static void ExpectListMatchesTree(Transform* root)
    {
        std::vector<Transform*> tree;
        DepthFirst(root, tree);
        EXPECT_EQ(NodeList(root), tree);
        const TransformHierarchy* hierarchy = root->GetNodeRef().hierarchy;
        for (Transform* transform : tree) {
            EXPECT_EQ(transform->GetNodeRef().hierarchy, hierarchy);
            const int32_t slot = transform->GetNodeRef().index;
            EXPECT_EQ(hierarchy->transforms[slot], transform);
            const Transform* parent = transform->GetParent();
            EXPECT_EQ(hierarchy->parentIndex[slot], parent != nullptr ? parent->GetNodeRef().index : -1);
            EXPECT_EQ(hierarchy->subtreeCount[slot], Transform::CountSubtree(transform));
        }
    }
};

inline void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Equal as rotations (q and -q agree).
inline void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, tolerance);
}
