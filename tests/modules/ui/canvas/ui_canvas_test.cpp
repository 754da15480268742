/*
 * Checks how a canvas finds its place and how it is stored. The first tests cover the transform of
 * an overlay root, the render mode a canvas resolves to, the order of the manager's root list, and
 * the move of a canvas between that list and its parent's nested list. Camera canvases are then
 * checked for standing before their camera, both when bound and when a one-shot render runs. The
 * last tests read canvases and groups from hand-built byte images, write them back and read them
 * again by name. Roots are kept by the manager shared by the canvases, so list expectations depend
 * on which canvases a test has made.
 */
#include "modules/ui/canvas/ui_canvas.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "math/quaternion.h"
#include "tests/modules/ui/canvas/canvas_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tools/object_file_image.h"

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite of their own.
class UICanvasTest : public CanvasTest {};

TEST_F(UICanvasTest, OverlayRootFitsItsDisplay)
{
    UICanvas* canvas = MakeCanvas("overlay");
    canvas->SetScaleFactor(2.0f);
    AnchoredTransform* rt = RectOf(canvas);
    // The rectangle is the display divided by the scale: 1920 / 2 = 960 and 1080 / 2 = 540. The
    // local scale of 2 brings it back to the full display size.
    const AnchoredRect rect = rt->GetRect();
    EXPECT_EQ(rect.width, 960.0f);
    EXPECT_EQ(rect.height, 540.0f);
    EXPECT_EQ(rt->GetLocalScale(), (Vector3f{2.0f, 2.0f, 2.0f}));
    // The canvas's own constant is used so that the exact float comparison repeats the same
    // multiplication.
    const float c = UICanvas::HalfFactor;
    EXPECT_EQ(rt->GetLocalPosition(), (Vector3f{1920.0f * c, 1080.0f * c, 0.0f}));
    EXPECT_EQ(rt->GetLocalRotation(), Quaternionf::Identity());
    float display[4];
    // The last two elements are width and height, and unlike the rectangle they are not divided by
    // the scale.
    canvas->GetRenderingDisplaySize(display);
    EXPECT_EQ(display[2], 1920.0f);
    EXPECT_EQ(display[3], 1080.0f);

    // Not a number is ignored; values below the floor take the floor.
    canvas->SetScaleFactor(std::bit_cast<float>(0x7FC00000u));
    // 0x7FC00000 is the bit pattern of a float that is not a number. The earlier 2 must survive,
    // because such a value would spoil each size computed from it.
    EXPECT_EQ(canvas->ScaleFactorRoot(), 2.0f);
    canvas->SetScaleFactor(-3.0f);
    EXPECT_EQ(canvas->ScaleFactorRoot(), UICanvas::MinimumScale);
}

TEST_F(UICanvasTest, RootsOrderByModeThenOrderDistanceOrInstanceId)
{
    Camera* camera = MakeCamera("camera");
    UICanvas* world = MakeCanvas("world", nullptr, UICanvasRenderMode::WorldSpace);
    UICanvas* nearCamera = MakeCanvas("near", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    UICanvas* farCamera = MakeCanvas("far", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    // Both canvases use the same camera, so only the plane distance can decide between them.
    for (UICanvas* c : {nearCamera, farCamera})
        c->SetWorldCamera(camera->GetInstanceId());
    nearCamera->SetPlaneDistance(10.0f);
    farCamera->SetPlaneDistance(50.0f);
    UICanvas* high = MakeCanvas("high");
    high->SetSortingOrder(5);
    UICanvas* low = MakeCanvas("low");
    low->SetSortingOrder(-2);
    UICanvasManager::Get()->SortRoots();
    // Overlay roots come first, by rising order: -2, then 5. Camera roots follow with the farther
    // one first: 50, then 10. World roots come last. The canvases were created in another order,
    // so creation order cannot produce this result.
    EXPECT_EQ(Roots(), (std::vector<UICanvas*>{low, high, farCamera, nearCamera, world}));
}

TEST_F(UICanvasTest, EqualOverlayOrdersKeepInsertionOrderUntilSorted)
{
    UICanvas* first = MakeCanvas("first");
    UICanvas* second = MakeCanvas("second");
    UICanvasManager* manager = UICanvasManager::Get();
    manager->RemoveRoot(first);
    manager->InsertRoot(first);
    // Both canvases have order 0. Insertion puts a canvas behind its equals, so the one taken out
    // and put back now stands last.
    EXPECT_EQ(Roots(), (std::vector<UICanvas*>{second, first}));
    EXPECT_EQ(manager->IndexOfRoot(first), 1);
    manager->SortRoots();
    // The ids are compared here rather than assumed to rise with creation, so the test holds
    // whichever way they are handed out.
    const bool firstLower = first->GetInstanceId() < second->GetInstanceId();
    EXPECT_EQ(Roots(), firstLower ? (std::vector<UICanvas*>{first, second}) : (std::vector<UICanvas*>{second, first}))
        << "then by instance id";
    manager->RemoveRoot(first);
    // One root is left, so the answer is 1, the same number a found canvas got above. A caller has
    // to compare the result with the root count to tell the two apart.
    EXPECT_EQ(manager->IndexOfRoot(first), 1) << "an absent canvas answers the root count";
}

TEST_F(UICanvasTest, CameraModeWithAVanishedCameraReadsAsOverlay)
{
    Camera* camera = MakeCamera("camera");
    UICanvas* canvas = MakeCanvas("camera canvas", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(camera->GetInstanceId());
    EXPECT_EQ(canvas->RootRenderMode(), UICanvasRenderMode::ScreenSpaceCamera);
    UICanvas* child = MakeCanvas("child", canvas);
    // The child was not given a camera or mode of its own here; it answers with the mode its root
    // resolves to.
    EXPECT_EQ(child->RootRenderMode(), UICanvasRenderMode::ScreenSpaceCamera);
    // The canvas refers to its camera by instance id, so once the camera is destroyed the id leads
    // nowhere and the mode falls back to overlay.
    DestroyTracked(camera->GetEntity());
    EXPECT_EQ(canvas->RootRenderMode(), UICanvasRenderMode::ScreenSpaceOverlay);
    EXPECT_EQ(child->RootRenderMode(), UICanvasRenderMode::ScreenSpaceOverlay);
    EXPECT_EQ(canvas->GetRenderMode(), UICanvasRenderMode::ScreenSpaceCamera) << "the stored mode stays";
}

TEST_F(UICanvasTest, SortingLayerSetterFollowsTheMode)
{
    UICanvas* overlay = MakeCanvas("overlay");
    overlay->SetSortingLayerId(0x1234u);
    // An overlay root does not take a sorting layer, so the id stays 0.
    EXPECT_EQ(overlay->GetSortingLayerId(), 0u);

    Camera* camera = MakeCamera("camera");
    UICanvas* cameraRoot = MakeCanvas("camera canvas", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    cameraRoot->SetWorldCamera(camera->GetInstanceId());
    cameraRoot->SetSortingLayerId(0x1234u);
    EXPECT_EQ(cameraRoot->GetSortingLayerId(), 0u) << "an id the layer manager does not know stores 0";
    EXPECT_EQ(cameraRoot->GetSortingLayerValue(), 0);

    UICanvas* nested = MakeCanvas("nested", cameraRoot);
    nested->SetSortingOrder(7);
    EXPECT_EQ(nested->GetSortingOrder(), 0) << "a nested canvas that does not override sorting ignores it";
    // The order in effect is read from the nearest canvas that sorts for itself. Here that is the
    // camera root, so its later change to 3 shows through the nested canvas.
    EXPECT_EQ(nested->SortingOrderRoot(), 0);
    cameraRoot->SetSortingOrder(3);
    EXPECT_EQ(nested->SortingOrderRoot(), 3);
}

TEST_F(UICanvasTest, OverridingSortingMovesANestedCanvasToTheRootsAndBack)
{
    UICanvas* root = MakeCanvas("root");
    UICanvas* child = MakeCanvas("child", root);
    EXPECT_EQ(child->GetParentCanvas(), root);
    EXPECT_TRUE(root->HasNested(child));
    EXPECT_EQ(Roots(), (std::vector<UICanvas*>{root}));

    // Overriding takes the canvas out of its parent's nested list and into the manager's roots. It
    // must be in one of the two, not in both.
    child->SetOverrideSorting(true);
    EXPECT_EQ(child->GetParentCanvas(), root) << "keeps its parent";
    EXPECT_FALSE(root->HasNested(child));
    // Both canvases have order 0, so the newcomer goes behind the root already there.
    EXPECT_EQ(UICanvasManager::Get()->IndexOfRoot(child), 1);
    // With the override on, the search for the sorting canvas stops at the child itself.
    EXPECT_EQ(child->NearestSortingCanvas(), child);

    child->SetOverrideSorting(false);
    EXPECT_TRUE(root->HasNested(child));
    EXPECT_EQ(Roots(), (std::vector<UICanvas*>{root}));

    // Re-parenting to the top makes it a root; deactivating it leaves every list.
    Transform::SetParent(child->GetEntity()->GetTransform(), nullptr, 0);
    // Without a canvas above it the child is a root by position, with no override needed.
    EXPECT_EQ(child->GetParentCanvas(), nullptr);
    EXPECT_FALSE(root->HasNested(child));
    EXPECT_EQ(UICanvasManager::Get()->IndexOfRoot(child), 1);
    child->GetEntity()->SetActive(false);
    EXPECT_EQ(Roots(), (std::vector<UICanvas*>{root}));
}

TEST_F(UICanvasTest, CameraCanvasStandsBeforeItsCameraUnlessTheCameraIsItsDescendant)
{
    Camera* camera = MakeCamera("camera");
    camera->GetEntity()->GetTransform()->SetPosition(Vector3f{1.0f, 2.0f, 3.0f});
    UICanvas* canvas = MakeCanvas("camera canvas", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    canvas->SetPlaneDistance(10.0f);
    canvas->SetWorldCamera(camera->GetInstanceId());
    // Setting the camera places the canvas at once, with no call to the manager. It stands 10 in
    // front of a camera at z = 3, hence 13, and takes over x and y.
    EXPECT_EQ(canvas->GetEntity()->GetTransform()->GetPosition(), (Vector3f{1.0f, 2.0f, 13.0f}));

    UICanvas* owner = MakeCanvas("owner", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    owner->GetEntity()->GetTransform()->SetPosition(Vector3f{-5.0f, 0.0f, 0.0f});
    // The camera hangs below the canvas it serves. Moving the canvas before the camera would carry
    // the camera along, so the distance could not be reached.
    Camera* inside = MakeCamera("inside", owner->GetEntity()->GetTransform());
    owner->SetWorldCamera(inside->GetInstanceId());
    // Called directly, to show that the placement itself declines and leaves the position alone.
    owner->ApplyCameraPlacement();
    EXPECT_EQ(owner->GetEntity()->GetTransform()->GetPosition(), (Vector3f{-5.0f, 0.0f, 0.0f}));
}

TEST_F(UICanvasTest, AOneShotRenderPlacesCameraCanvasesFirstUnlessItsCameraIsQuiet)
{
    Camera* camera = MakeCamera("camera");
    UICanvas* canvas = MakeCanvas("camera canvas", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    canvas->SetPlaneDistance(10.0f);
    canvas->SetWorldCamera(camera->GetInstanceId());
    Transform* placed = canvas->GetEntity()->GetTransform();
    EXPECT_EQ(placed->GetPosition(), (Vector3f{0.0f, 0.0f, 10.0f}));

    // A camera of the quiet kind renders without the pair: the canvas stays behind.
    camera->GetEntity()->GetTransform()->SetPosition(Vector3f{4.0f, 0.0f, 0.0f});
    // The camera has moved by now, but moving it does not pull the canvas along; that takes a
    // placement.
    camera->SetCameraKind(4);
    camera->RenderNow(0, nullptr, nullptr);
    EXPECT_EQ(placed->GetPosition(), (Vector3f{0.0f, 0.0f, 10.0f}));
    camera->SetCameraKind(1);
    // The same render from an ordinary camera places the canvas first, so x follows to 4 and z
    // stays at the plane distance.
    camera->RenderNow(0, nullptr, nullptr);
    EXPECT_EQ(placed->GetPosition(), (Vector3f{4.0f, 0.0f, 10.0f}));
}

// The stored form of a canvas: the component's entity reference and enabled byte, then the
// canvas's own fields.
struct StoredCanvas {
    // 1 reads back as ScreenSpaceCamera. The floats below are exact in binary, so they can be
    // compared without a tolerance.
    int32_t renderMode = 1;
    float planeDistance = 42.5f;
    uint8_t bytes[4] = {1, 0, 1, 1};  // pixel perfect, receives events, override sorting, override pixel perfect
    float sortingGridSize = 0.25f;
    uint32_t sortingLayerId = 0;
    // A negative order shows that the sign survives the 16-bit form.
    int16_t sortingOrder = -7;
    int8_t targetDisplay = 2;
};

// Builds the expected bytes by hand, apart from the transfer code under test. Fields stand in
// stored order, so a change to the canvas's stored layout has to be repeated here. The image is 51
// bytes long and ends right after the display byte, with no padding.
std::vector<uint8_t> Image(bool bigEndian, const StoredCanvas& s)
{
    ByteImage image(bigEndian);
    image.U32(0).U64(0);       // entity
    image.U8(1).Zeros(3);      // enabled, aligned
    image.U32(uint32_t(s.renderMode));
    image.U32(0).U64(0);       // camera
    // Floats go in as their bit patterns, so they follow the chosen byte order like any 32-bit
    // value.
    image.U32(std::bit_cast<uint32_t>(s.planeDistance));
    for (const uint8_t byte : s.bytes)
        image.U8(byte);
    image.U32(std::bit_cast<uint32_t>(s.sortingGridSize));
    image.U32(s.sortingLayerId);
    // -7 becomes 0xFFF9, the same 16 bits the canvas stores.
    image.U16(uint16_t(s.sortingOrder));
    image.U8(uint8_t(s.targetDisplay));
    return image.bytes;
}

TEST_F(UICanvasTest, StoredFormReadsInBothByteOrdersAndByName)
{
    const StoredCanvas stored;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        UICanvas* canvas = static_cast<UICanvas*>(ProduceObject(&UICanvas::typeRecord, 0, Label50, CreateMode::Normal));
        canvas->Reset();
        // Swapped stands for big-endian here, so the native round expects a little-endian machine.
        const std::vector<uint8_t> bytes = Image(swapped, stored);
        BoundReader reader(bytes);
        if (swapped)
            canvas->TransferReadSwapped(reader.transfer);
        else
            canvas->TransferRead(reader.transfer);
        // The reader must stop exactly at the end: a field skipped or read with the wrong width
        // would leave the position elsewhere.
        EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
        EXPECT_EQ(canvas->GetRenderMode(), UICanvasRenderMode::ScreenSpaceCamera);
        EXPECT_EQ(canvas->GetPlaneDistance(), 42.5f);
        EXPECT_TRUE(canvas->GetPixelPerfect());
        EXPECT_TRUE(canvas->GetOverrideSorting());
        EXPECT_TRUE(canvas->GetOverridePixelPerfect());
        EXPECT_EQ(canvas->GetSortingGridSize(), 0.25f);
        EXPECT_EQ(canvas->GetSortingOrder(), -7);
        EXPECT_EQ(canvas->GetTargetDisplay(), 2);

        BoundWriter writer;
        canvas->TransferWrite(writer.transfer);
        // Writing uses native order whichever way the canvas was read, so both rounds compare with
        // the same image. This also covers the receives-events byte, which has no check of its own
        // above.
        EXPECT_EQ(writer.Complete(), Image(false, stored));

        StoredForm form;
        StoreObject(form, *canvas);
        UICanvas* byName = static_cast<UICanvas*>(ProduceObject(&UICanvas::typeRecord, 0, Label50, CreateMode::Normal));
        byName->Reset();
        {
            // The context lives in its own scope, so it is gone before the object it filled is
            // examined and destroyed.
            BoundByName context(form);
            byName->TransferByName(context.transfer);
        }
        EXPECT_EQ(byName->GetPlaneDistance(), 42.5f);
        EXPECT_EQ(byName->GetSortingOrder(), -7);
        EXPECT_EQ(byName->GetTargetDisplay(), 2);
        EXPECT_EQ(byName->GetSortingGridSize(), 0.25f);
        // Both objects were made directly and not handed to the fixture, so each round destroys
        // its own.
        NativeObject::Destroy(byName);
        NativeObject::Destroy(canvas);
    }
}

}  // namespace

namespace {

struct StoredGroup {
    float alpha = 0.25f;
    // Flag A differs from the other two, so a mix-up between A and B would show.
    uint8_t bytes[3] = {0, 1, 1};  // flag A, flag B, ignore parent groups
};

// The group's counterpart to Image: the same entity reference and enabled byte, then the group's
// fields. 12 + 4 + 4 + 3 bytes make 23, and one byte of padding brings them to 24.
std::vector<uint8_t> GroupImage(bool bigEndian, const StoredGroup& s)
{
    ByteImage image(bigEndian);
    image.U32(0).U64(0);   // entity
    image.U8(1).Zeros(3);  // enabled, aligned
    image.U32(std::bit_cast<uint32_t>(s.alpha));
    for (const uint8_t byte : s.bytes)
        image.U8(byte);
    // Unlike the canvas, the group pads its end to a multiple of four, and the reader's end
    // position is expected to include that byte.
    image.Zeros(1);  // aligned
    return image.bytes;
}

TEST_F(UICanvasTest, GroupStoredFormReadsInBothByteOrdersAndByName)
{
    const StoredGroup stored;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        auto* group = static_cast<UICanvasGroup*>(ProduceObject(&UICanvasGroup::typeRecord, 0, Label50, CreateMode::Normal));
        group->Reset();
        const std::vector<uint8_t> bytes = GroupImage(swapped, stored);
        BoundReader reader(bytes);
        if (swapped)
            group->TransferReadSwapped(reader.transfer);
        else
            group->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
        EXPECT_EQ(group->GetAlpha(), 0.25f);
        EXPECT_FALSE(group->GetFlagA());
        EXPECT_TRUE(group->GetFlagB());
        EXPECT_TRUE(group->GetIgnoreParentGroups());

        BoundWriter writer;
        group->TransferWrite(writer.transfer);
        // A full comparison, so the padding byte must be written as zero too.
        EXPECT_EQ(writer.Complete(), GroupImage(false, stored));

        StoredForm form;
        StoreObject(form, *group);
        auto* byName = static_cast<UICanvasGroup*>(ProduceObject(&UICanvasGroup::typeRecord, 0, Label50, CreateMode::Normal));
        byName->Reset();
        {
            // Ended before the checks, as in the canvas test.
            BoundByName context(form);
            byName->TransferByName(context.transfer);
        }
        EXPECT_EQ(byName->GetAlpha(), 0.25f);
        EXPECT_TRUE(byName->GetIgnoreParentGroups());
        NativeObject::Destroy(byName);
        NativeObject::Destroy(group);
    }
}

}  // namespace
