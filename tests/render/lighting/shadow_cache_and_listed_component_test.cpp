// The camera's shadow map cache and the engine-wide list of listed components.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/lighting/listed_component.h"
#include "render/lighting/shadow_map_cache.h"
#include "tests/render/render_test_support.h"

namespace {

// Covers two separate things: a cache of shadow maps by signed key, and a global list that
// components enter and leave. The cache holds textures from the temporary pool and hands them back
// when it is cleared, so its second test watches the pool's free count. Entry makes a cache value
// whose cascade count serves as a mark to tell one insert from another.
CachedShadowMap Entry(RenderTexture* texture, int32_t cascades)
{
    CachedShadowMap entry;
    entry.texture = texture;
    entry.cascadeCount = cascades;
    return entry;
}

class ShadowMapCacheTest : public RenderTest {};

TEST_F(ShadowMapCacheTest, TheFirstEntryOfAKeyWinsAndNegativeKeysComeFirst)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(ShadowMapCache::Find(*cache, 5), nullptr);
    ShadowMapCache::Insert(*cache, Entry(nullptr, 1), 5);
    ShadowMapCache::Insert(*cache, Entry(nullptr, 2), 5);
    ShadowMapCache::Insert(*cache, Entry(nullptr, 3), -7);
    ASSERT_NE(ShadowMapCache::Find(*cache, 5), nullptr);
    // The second insert under key 5 had count 2 and was dropped, which is also why three inserts
    // leave a size of 2.
    EXPECT_EQ(ShadowMapCache::Find(*cache, 5)->cascadeCount, 1);
    EXPECT_EQ(ShadowMapCache::Find(*cache, -7)->cascadeCount, 3);
    EXPECT_EQ(cache->Size(), 2u);
    // Null textures release nothing, and the cache is still emptied.
    ShadowMapCache::Clear(*cache);
    EXPECT_EQ(cache->Size(), 0u);
    EXPECT_EQ(ShadowMapCache::Find(*cache, -7), nullptr);
    ShadowMapCache::Destroy(cache);
    ShadowMapCache::Destroy(nullptr);
}

TEST_F(ShadowMapCacheTest, ClearReturnsEveryTextureToTheTemporaryPool)
{
    // A global pool is made, and later destroyed, only if there was none, so a pool that belongs
    // to someone else outlives the test.
    const bool hadPool = RenderTexturePool::Get() != nullptr;
    if (!hadPool)
        RenderTexturePool::CreateGlobal();
    RenderTexturePool& pool = *RenderTexturePool::Get();
    TemporaryTextureDescriptor descriptor;
    descriptor.width = 16;
    descriptor.height = 16;
    // Both textures are held at the same time, so the pool can't give out the same one twice.
    RenderTexture* first = pool.GetTemporary(descriptor);
    RenderTexture* second = pool.GetTemporary(descriptor);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Taken after both textures are out and before the clear, so the rise of 2 counts just these.
    // The entry with a null texture adds nothing.
    const uint32_t freeBefore = pool.FreeCount();
    ShadowMapCache* cache = ShadowMapCache::Create();
    ShadowMapCache::Insert(*cache, Entry(first, 1), 2);
    ShadowMapCache::Insert(*cache, Entry(nullptr, 1), 3);
    ShadowMapCache::Insert(*cache, Entry(second, 1), -1);
    ShadowMapCache::Clear(*cache);
    EXPECT_EQ(pool.FreeCount(), freeBefore + 2);
    EXPECT_EQ(cache->Size(), 0u);
    ShadowMapCache::Destroy(cache);
    if (!hadPool)
        RenderTexturePool::DestroyGlobal();
}

class ListedComponentTest : public RenderTest {
protected:
    // Collects the components in the order ForEach visits them, which is the order the test
    // compares.
    static std::vector<ListedComponent*> Listed()
    {
        std::vector<ListedComponent*> listed;
        ListedComponent::ForEach([&](ListedComponent& component) { listed.push_back(&component); });
        return listed;
    }
};

TEST_F(ListedComponentTest, ActiveComponentsAreListedOnceNewestFirst)
{
    ListedComponent* a = Produce<ListedComponent>();
    ListedComponent* b = Produce<ListedComponent>();
    // Making a component does not list it; that takes AddToManager. Removing one that is not
    // listed changes nothing.
    EXPECT_TRUE(Listed().empty());
    a->RemoveFromManager();
    EXPECT_TRUE(Listed().empty());
    a->AddToManager();
    b->AddToManager();
    EXPECT_EQ(Listed(), (std::vector<ListedComponent*>{b, a}));
    // Adding a listed component again moves it to the front instead of listing it twice.
    a->AddToManager();
    EXPECT_EQ(Listed(), (std::vector<ListedComponent*>{a, b}));
    a->RemoveFromManager();
    EXPECT_FALSE(a->IsListed());
    EXPECT_EQ(Listed(), (std::vector<ListedComponent*>{b}));
    // Destruction has to unlink a listed component, or the list would keep a pointer to a dead
    // object.
    NativeObject::Destroy(b);
    EXPECT_TRUE(Listed().empty());
}

}  // namespace
