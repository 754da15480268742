// The built-in matrices a draw reads follow the device's world, view and projection: written
// when the block is read for a draw after a change, and left alone otherwise, so a matrix a
// command wrote straight into the table holds until the transform next changes.

#include <gtest/gtest.h>

#include <string_view>

#include "graphics/device_builtin_matrices.h"
#include "graphics/graphics_device.h"
#include "graphics/recording_graphics_device.h"

namespace {

// Compares the built-in matrices that a draw reads with products, transposes and inverses worked
// out here from the same world, view and projection. The tests set transforms on a recording
// device and then read the table through GetBuiltinValuesForDraw, the call that brings it up to
// date; GetBuiltinValues gives the table itself, for writing an entry directly. A separate fixture
// needs no device: it checks that the index constants match the names in the process-wide property
// tables, which it builds when they are absent.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

Matrix4x4f Identity()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}

// The right-hand matrix acts on a point first, so world-view is Product(view, world). Swapping the
// two gives a different matrix.
Matrix4x4f Product(const Matrix4x4f& left, const Matrix4x4f& right)
{
    Matrix4x4f out;
    Matrix4x4f::Multiply(left, right, out);
    return out;
}

// Uses an absolute tolerance, since products and inverses in floats do not come out exact. The
// label and the element number tell which matrix failed and where.
void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int32_t element = 0; element < 16; ++element)
        EXPECT_NEAR(actual.data[element], expected.data[element], 1e-4f) << what << " element " << element;
}

class DeviceBuiltinMatricesTest : public ::testing::Test {
protected:
    void SetUp() override { device = CreateRecordingGraphicsDevice(); }
    void TearDown() override { DestroyGraphicsDevice(device); }
    RecordingGraphicsDevice* device = nullptr;
};

class TransformBuiltinMatrixIndices : public ::testing::Test {
protected:
    // The tables are process-wide: tables that an earlier test or start-up made stay theirs.
    void SetUp() override
    {
        // Has to be read before Build, because afterwards the tables exist either way and TearDown
        // could not tell whose they are.
        builtHere = !BuiltinPropertyTables::IsBuilt();
        BuiltinPropertyTables::Build();
    }
    void TearDown() override
    {
        if (builtHere)
            BuiltinPropertyTables::Destroy();
    }

    bool builtHere = false;
};

TEST_F(TransformBuiltinMatrixIndices, NameTheMatricesOfTheBuiltinTable)
{
    namespace Index = TransformBuiltinMatrix;
    // Ties each constant to the name at that position. If an entry of the table moves without its
    // constant, a draw would read the wrong matrix.
    const struct {
        std::string_view name;
        int32_t index;
    } cases[] = {{"eg_MatrixMVP", Index::MVP},
                 {"eg_MatrixMV", Index::MV},
                 {"eg_MatrixTransposeMV", Index::TransposeMV},
                 {"eg_MatrixInverseTransposeMV", Index::InverseTransposeMV},
                 {"eg_ObjectToWorld", Index::ObjectToWorld},
                 {"eg_WorldToObject", Index::WorldToObject},
                 {"eg_MatrixV", Index::View},
                 {"eg_MatrixInverseV", Index::InverseView},
                 {"eg_MatrixP", Index::Projection},
                 {"eg_MatrixInverseP", Index::InverseProjection},
                 {"eg_MatrixVP", Index::ViewProjection},
                 {"eg_MatrixInverseVP", Index::InverseViewProjection}};
    // Passing data() to a C string comparison works because each view covers a whole string
    // literal, which ends in a null.
    for (const auto& c : cases)
        EXPECT_STREQ(GetBuiltinMatrixName(c.index), c.name.data()) << c.index;
}

TEST_F(DeviceBuiltinMatricesTest, ADrawReadsTheProductsOfTheCurrentTransform)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.1f, 100.0f);
    device->SetProjectionMatrix(projection);
    const Matrix4x4f view = Translation(0, 0, -5);
    device->SetViewMatrix(view);
    Matrix4x4f world = Translation(1, 2, 3);
    world.data[0] = 2.0f;  // scaled along x, so the inverse transpose differs from the matrix
    device->SetWorldMatrix(world);

    // Read once, after all three transforms are set, so a single refresh has to bring every entry
    // checked below up to date.
    const Matrix4x4f* matrices = device->GetBuiltinValuesForDraw().matrices;
    namespace Index = TransformBuiltinMatrix;
    // The view moves z by -5, so the world's translation (1, 2, 3) becomes (1, 2, -2), and the x
    // scale of 2 is kept.
    const Matrix4x4f worldView = Product(view, world);
    // The expected value uses the projection as the device reports it, not the one passed in, so
    // the check holds even if the device stores it in another form.
    ExpectMatrixNear(matrices[Index::MVP], Product(device->GetDeviceProjectionMatrix(), worldView), "MVP");
    ExpectMatrixNear(matrices[Index::MV], worldView, "MV");
    Matrix4x4f transposed = worldView;
    transposed.Transpose();
    ExpectMatrixNear(matrices[Index::TransposeMV], transposed, "transpose MV");
    // Inverses are checked by multiplying back to the identity, which needs no second inverse
    // routine in the test.
    ExpectMatrixNear(Product(matrices[Index::InverseTransposeMV], transposed), Identity(),
                     "inverse transpose MV");
    ExpectMatrixNear(matrices[Index::ObjectToWorld], world, "object to world");
    ExpectMatrixNear(Product(matrices[Index::WorldToObject], world), Identity(), "world to object");
    ExpectMatrixNear(matrices[Index::View], view, "view");
    // The inverse of a move by -5 along z is a move by 5, so this one can be written down
    // directly.
    ExpectMatrixNear(matrices[Index::InverseView], Translation(0, 0, 5), "inverse view");
    ExpectMatrixNear(matrices[Index::Projection], device->GetDeviceProjectionMatrix(), "projection");
    ExpectMatrixNear(Product(matrices[Index::InverseProjection], device->GetDeviceProjectionMatrix()),
                     Identity(), "inverse projection");
    ExpectMatrixNear(matrices[Index::ViewProjection], device->GetViewProjectionMatrix(), "view projection");
    ExpectMatrixNear(Product(matrices[Index::InverseViewProjection], device->GetViewProjectionMatrix()),
                     Identity(), "inverse view projection");
}

TEST_F(DeviceBuiltinMatricesTest, AMatrixWrittenIntoTheTableHoldsUntilTheTransformChanges)
{
    device->SetViewMatrix(Translation(0, 0, -5));
    // Settles the pending view change. Without this read, the next one would still have an update
    // to make and would replace the matrix written below.
    device->GetBuiltinValuesForDraw();
    const Matrix4x4f written = Translation(7, 7, 7);
    device->GetBuiltinValues().matrices[TransformBuiltinMatrix::View] = written;
    ExpectMatrixNear(device->GetBuiltinValuesForDraw().matrices[TransformBuiltinMatrix::View], written,
                     "written, no transform change");
    // Just the world changes, yet the view entry is rewritten too: one changed transform is enough
    // to discard a matrix written by hand.
    device->SetWorldMatrix(Translation(1, 0, 0));
    ExpectMatrixNear(device->GetBuiltinValuesForDraw().matrices[TransformBuiltinMatrix::View],
                     Translation(0, 0, -5), "after a world change");
}

}  // namespace
