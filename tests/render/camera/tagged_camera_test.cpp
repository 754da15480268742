// The main camera lookup: the first active entity of the main-camera tag, in list order, whose
// camera is enabled.

#include "render/camera/tagged_camera.h"

#include <gtest/gtest.h>

#include "tests/render/camera/camera_test_support.h"

namespace {

class TaggedCameraTest : public CameraTest {
protected:
    // The tag goes on the entity, not on the camera, since the lookup selects by entity.
    static Camera* MakeTaggedCamera(uint16_t tag, bool enabled = true)
    {
        Camera* camera = MakeEntityCamera(0.0f, enabled);
        camera->GetEntity()->SetTag(tag);
        return camera;
    }
};

TEST_F(TaggedCameraTest, NoTaggedEnabledCameraGivesNull)
{
    EXPECT_EQ(FindTaggedCamera(), nullptr);
    // Two near misses: the first has an enabled camera but another tag, the second has the right
    // tag but a disabled camera.
    MakeTaggedCamera(MainCameraTag + 1);
    MakeTaggedCamera(MainCameraTag, false);
    EXPECT_EQ(FindTaggedCamera(), nullptr);
}

TEST_F(TaggedCameraTest, TheFirstEnabledCameraInListOrderIsFound)
{
    Camera* disabled = MakeTaggedCamera(MainCameraTag, false);
    MakeTaggedCamera(0);
    // Active and tagged but without a camera, and made before the expected one: the lookup has to
    // pass over it instead of ending with null.
    Entity* withoutCamera = Produce<Entity>();
    withoutCamera->SetActive(true);
    withoutCamera->SetTag(MainCameraTag);
    Camera* first = MakeTaggedCamera(MainCameraTag);
    MakeTaggedCamera(MainCameraTag);
    EXPECT_EQ(FindTaggedCamera(), first);

    disabled->SetEnabled(true);
    EXPECT_EQ(FindTaggedCamera(), disabled) << "the earlier entity wins once its camera is enabled";
    disabled->GetEntity()->SetActive(false);
    EXPECT_EQ(FindTaggedCamera(), first) << "an inactive entity is not listed";
}

}  // namespace
