// Change propagation through the controller asset base: clips reach the controller assets
// that play them through the assets' dependency links, and the assets reach their users.

#include "modules/animation/controller/controller_asset.h"

#include <gtest/gtest.h>

#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/clips/animation_messages.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "tests/modules/animation/asset_test_support.h"

namespace {

// Each test drives real clips and controller assets and reads the result from two sides: link
// counts on the clips and assets, and message counts at a user hung on an asset. ControllerPlaying
// fills an asset's clip list and then loads it, and loading is the step that turns the list into
// links, so counts are meaningful only after it. A message sent at a clip then travels over those
// links to the asset and on to its user. Message counts are running totals, so the order of the
// notifications matters.
EngineTestLibrary ControllerAssetTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] {
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        ControllerAsset::RegisterClass();
        AnimationControllerAsset::RegisterClass();
    };
    library.registerTransfers = [] {
        AnimationClip::RegisterTransfers();
        AnimationControllerAsset::RegisterTransfers();
    };
    return library;
}

class ControllerAssetTest : public AssetTest {
protected:
    void SetUp() override { StartWith(ControllerAssetTestLibrary()); }

    AnimationControllerAsset* ControllerPlaying(std::initializer_list<AnimationClip*> clips)
    {
        auto* asset = Make<AnimationControllerAsset>();
        // The list holds instance ids rather than pointers, and duplicates are stored as given;
        // they are merged later, when the links are made.
        for (AnimationClip* clip : clips)
            asset->clips.PushBack(ObjectRef{clip->GetInstanceId()});
        // Loading is run by hand because the list was filled directly; the link counts the tests
        // expect exist from here on.
        asset->OnLoaded(LoadMode{});
        return asset;
    }
};

TEST_F(ControllerAssetTest, AClipUsedByTwoAssetsTellsEachOnceAndEachTellsItsUsers)
{
    AnimationClip* walk = Make<AnimationClip>();
    AnimationClip* run = Make<AnimationClip>();
    // walk is listed twice by the first asset: still one link.
    AnimationControllerAsset* first = ControllerPlaying({walk, run, walk});
    AnimationControllerAsset* second = ControllerPlaying({walk});
    AssetUser* firstUser = UserOf(*first);
    AssetUser* secondUser = UserOf(*second);
    EXPECT_EQ(walk->Users().Size(), 2u);
    EXPECT_EQ(run->Users().Size(), 1u);

    walk->NotifyUsers(ClipChangedMessage);
    EXPECT_EQ(firstUser->messages, 1);
    EXPECT_EQ(secondUser->messages, 1);
    // Only the first asset plays run, so its user goes from 1 to 2 while the second stays at 1.
    run->NotifyUsers(ClipChangedMessage);
    EXPECT_EQ(firstUser->messages, 2);
    EXPECT_EQ(secondUser->messages, 1);

    // Loading again relinks instead of adding links.
    first->OnLoaded(LoadMode{});
    EXPECT_EQ(walk->Users().Size(), 2u);
    // The asset's own side also counts distinct clips: three list entries, walk, run and walk,
    // give 2.
    EXPECT_EQ(first->SecondUsers().Size(), 2u);
}

TEST_F(ControllerAssetTest, DestroyingAnAssetTellsItsUsersAndLeavesNoLinks)
{
    AnimationClip* walk = Make<AnimationClip>();
    AnimationControllerAsset* asset = ControllerPlaying({walk});
    AssetUser* user = UserOf(*asset);
    ASSERT_EQ(walk->Users().Size(), 1u);
    // The asset pointer is dead after this call, so the checks below go through the clip and the
    // user, which both outlive it.
    Forget(asset);
    // No notification is sent in this test; the one message comes from the destruction itself.
    EXPECT_EQ(user->messages, 1);
    EXPECT_EQ(walk->Users().Size(), 0u) << "the clip keeps no link to the destroyed asset";
    EXPECT_EQ(user->users.Size(), 0u);
}

}  // namespace
