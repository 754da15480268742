// Native texture names handed in from outside the engine, on the OpenGL device of headless Mesa
// and on the null device. The OpenGL device adopts a name only when it is a 2D texture of its
// own context that no other engine texture holds; every refusal answers 0 with one error report
// and leaves the texture id as it was. The OpenGL cases skip only when no context can be made.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/null_graphics_device.h"
#include "tests/graphics/opengl_frame_test.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t RGBA32 = 4;

class OpenGLExternalTextureTest : public OpenGLFrameTest {
protected:
    void ReleaseDeviceObjects() override
    {
        for (uint32_t id : ids) {
            device->DeleteTexture(id);
            device->FreeTextureId(id);
        }
        if (!rawNames.empty())
            glDeleteTextures(GLsizei(rawNames.size()), rawNames.data());
    }
    uint32_t NewId()
    {
        uint32_t id = 0;
        device->NewTextureId(&id);
        ids.push_back(id);
        return id;
    }
    // A texture object made by raw GL in the device's context.
    GLuint RawTexture(GLenum target)
    {
        GLuint name = 0;
        glCreateTextures(target, 1, &name);
        if (target == GL_TEXTURE_2D)
            glTextureStorage2D(name, 1, GL_RGBA8, 2, 2);
        rawNames.push_back(name);
        return name;
    }
    uintptr_t NameOf(uint32_t id) { return reinterpret_cast<uintptr_t>(device->GetNativeTexture(id)); }

    std::vector<uint32_t> ids;
    std::vector<GLuint> rawNames;
};

TEST_F(OpenGLExternalTextureTest, RefusesEveryNameThatIsNotAFree2DTextureOfItsContext)
{
    // A texture the engine made and uploaded through the device.
    const uint32_t engineTexture = NewId();
    const uint8_t pixels[16] = {};
    device->UploadTexture(engineTexture, 2, pixels, sizeof(pixels), 2, 2, RGBA32, 1, 0, 0, 0);
    const uintptr_t engineName = NameOf(engineTexture);
    ASSERT_NE(engineName, 0u);
    // A name generated but never bound is no texture object yet.
    GLuint unbound = 0;
    glGenTextures(1, &unbound);
    rawNames.push_back(unbound);
    const GLuint cube = RawTexture(GL_TEXTURE_CUBE_MAP);

    const uint32_t receiver = NewId();
    struct Case {
        const char* what;
        uintptr_t name;
        const char* reason;
    };
    const Case cases[] = {
        {"held by an engine texture", engineName, "held by another engine texture"},
        {"never bound", unbound, "not a texture of this OpenGL context"},
        {"a cube map", cube, "not a 2D texture"},
        {"zero", 0, "not a texture of this OpenGL context"},
        {"wider than a GL name", uintptr_t(engineName) | (uintptr_t(1) << 40), "not a texture of this OpenGL context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        EXPECT_EQ(device->AdoptExternalTexture(receiver, c.name), 0u);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({c.reason}), 1u);
        EXPECT_EQ(NameOf(receiver), 0u);
    }
    // The engine's texture was neither taken nor deleted.
    EXPECT_EQ(NameOf(engineTexture), engineName);
    EXPECT_EQ(glIsTexture(GLuint(engineName)), GL_TRUE);
}

TEST_F(OpenGLExternalTextureTest, AdoptsARawTextureWhichThenBelongsToThatIdAlone)
{
    ReportCapture reports;
    const GLuint raw = RawTexture(GL_TEXTURE_2D);
    const uint32_t receiver = NewId();
    EXPECT_EQ(device->AdoptExternalTexture(receiver, raw), raw);
    EXPECT_EQ(NameOf(receiver), uintptr_t(raw));
    // Asked again for the same id it answers the same name and keeps the texture.
    EXPECT_EQ(device->AdoptExternalTexture(receiver, raw), raw);
    EXPECT_EQ(glIsTexture(raw), GL_TRUE);
    EXPECT_EQ(reports.Count(), 0u);

    // A second id cannot take it now.
    const uint32_t other = NewId();
    EXPECT_EQ(device->AdoptExternalTexture(other, raw), 0u);
    EXPECT_EQ(reports.CountContaining({"held by another engine texture"}), 1u);

    // An id's own uploaded texture offered back to it stays its own, not deleted as replaced.
    const uint8_t pixels[16] = {};
    device->UploadTexture(other, 2, pixels, sizeof(pixels), 2, 2, RGBA32, 1, 0, 0, 0);
    const uintptr_t ownName = NameOf(other);
    ASSERT_NE(ownName, 0u);
    EXPECT_EQ(device->AdoptExternalTexture(other, ownName), uint32_t(ownName));
    EXPECT_EQ(glIsTexture(GLuint(ownName)), GL_TRUE);
    EXPECT_EQ(NameOf(other), ownName);

    // The adopted texture is never the device's to delete: deleting the id only forgets it.
    device->DeleteTexture(receiver);
    EXPECT_EQ(NameOf(receiver), 0u);
    EXPECT_EQ(glIsTexture(raw), GL_TRUE);
    // And once forgotten, another id may adopt it.
    EXPECT_EQ(device->AdoptExternalTexture(other, raw), raw);
}

// Making a device fills the process's capability record: the test puts back the one it found.
class NullDeviceExternalTexture : public ::testing::Test {
protected:
    void TearDown() override { GetGraphicsCaps() = savedCaps; }
    const GraphicsCaps savedCaps = GetGraphicsCaps();
};

TEST_F(NullDeviceExternalTexture, RefusesEveryNameWithOneReport)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    uint32_t id = 0;
    device->NewTextureId(&id);
    for (uintptr_t name : {uintptr_t(0), uintptr_t(1), uintptr_t(42), UINTPTR_MAX}) {
        SCOPED_TRACE(name);
        ReportCapture reports;
        EXPECT_EQ(device->AdoptExternalTexture(id, name), 0u);
        EXPECT_EQ(reports.CountContaining({"null graphics device adopts no native textures"}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(device->GetNativeTexture(id), nullptr);
    }
    DestroyGraphicsDevice(device);
}

}  // namespace
