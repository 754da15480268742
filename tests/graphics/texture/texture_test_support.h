#pragma once
// Test support of the texture classes: the engine started to its class transfers with the
// graphics library's classes, a recording device as the real device with a chosen texture
// profile, texture factories, and the recorded calls of one slot.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_classes.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/texture_service_slots.h"
#include "math/color_space.h"
#include "objects/instance_id_map.h"
#include "serialize/object_store.h"
#include "tools/object_file_image.h"
#include "tests/support/engine_test_libraries.h"

// The stored values of one texture, laid out by hand in either byte order. Pixel bytes are
// given in this machine's order; a big-endian image reverses each unit of pixelUnit bytes.
struct StoredTexture {
    std::string name = "tex";
    int32_t width = 4;
    int32_t height = 4;
    int32_t imageSize = 64;
    int32_t format = 4;
    int32_t mipCount = 1;
    uint8_t readable = 1;
    int32_t imageCount = 1;
    int32_t formatRevision = 2;
    int32_t filterMode = 2;
    int32_t anisoLevel = 3;
    float mipMapBias = 0.5f;
    int32_t wrapMode = 1;
    int32_t usageMode = 0;
    int32_t colorSpace = 1;
    std::vector<uint8_t> pixels;
    // -1: the pixel count.
    int64_t byteCount = -1;
    int32_t pixelUnit = 0;
    uint32_t streamOffset = 0;
    uint32_t streamSize = 0;
    std::string path;

    std::vector<uint8_t> Build(bool bigEndian) const
    {
        std::vector<uint8_t> out;
        auto wide = [&](uint32_t value) {
            for (int index = 0; index < 4; ++index)
                out.push_back(uint8_t(value >> (bigEndian ? 8 * (3 - index) : 8 * index)));
        };
        auto pad = [&] {
            while (out.size() % 4 != 0)
                out.push_back(0);
        };
        auto text = [&](const std::string& value) {
            wide(uint32_t(value.size()));
            out.insert(out.end(), value.begin(), value.end());
            pad();
        };
        text(name);
        wide(uint32_t(width));
        wide(uint32_t(height));
        wide(uint32_t(imageSize));
        wide(uint32_t(format));
        wide(uint32_t(mipCount));
        out.push_back(readable);
        pad();
        wide(uint32_t(imageCount));
        wide(uint32_t(formatRevision));
        wide(uint32_t(filterMode));
        wide(uint32_t(anisoLevel));
        wide(std::bit_cast<uint32_t>(mipMapBias));
        wide(uint32_t(wrapMode));
        wide(uint32_t(usageMode));
        wide(uint32_t(colorSpace));
        wide(uint32_t(byteCount < 0 ? int64_t(pixels.size()) : byteCount));
        for (size_t index = 0; index < pixels.size(); ++index) {
            size_t source = index;
            if (bigEndian && pixelUnit > 1) {
                const size_t unit = size_t(pixelUnit);
                source = index / unit * unit + (unit - 1 - index % unit);
            }
            out.push_back(pixels[source]);
        }
        pad();
        wide(streamOffset);
        wide(streamSize);
        text(path);
        return out;
    }
};

inline EngineTestLibrary GraphicsTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &RegisterGraphicsClasses;
    library.registerTransfers = &RegisterGraphicsClassTransfers;
    return library;
}

// The device's texture profiles: full (every size, filtering of halves and floats) and
// restricted (powers of two only, compressed textures too).
enum class TextureProfile { Full, Restricted };

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BeforeStartup();
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), GraphicsTestLibrary()};
        options.registerClasses = [this] { RegisterTestClasses(); };
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        ColorSpace::SetActive(ColorSpace::Gamma);
        Texture::SetGlobalMipLimit(0, false);
        Texture::SetAnisotropicLimits(-1, -1);
        Texture::SetAnisotropicFilteringMode(1);
        MakeDevice(TextureProfile::Full);
    }
    void TearDown() override
    {
        GetTextureServiceSlots() = TextureServiceSlots{};
        BeforeStop();
        startup.Stop();
        DestroyDevice();
        AfterStop();
        ColorSpace::SetActive(ColorSpace::NoProjectSettings);
    }

    // The test's own classes, registered after the graphics library's.
    virtual void RegisterTestClasses() {}
    virtual void BeforeStartup() {}
    virtual void BeforeStop() {}
    virtual void AfterStop() {}

    void MakeDevice(TextureProfile profile, int32_t maxTextureSize = 16384)
    {
        DestroyDevice();
        device = CreateRecordingGraphicsDevice();
        device->answers.maxTextureSize = maxTextureSize;
        if (profile == TextureProfile::Restricted) {
            device->answers.npotLevel = 0;
            device->answers.compressedTexturesNeedPowerOfTwo = true;
        }
        device->ReportCapabilities();
        SetRealGraphicsDevice(device);
    }
    void DestroyDevice()
    {
        if (device == nullptr)
            return;
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        device = nullptr;
    }

    static Texture2D* MakeTexture(MemoryLabel label = LabelCoreRecords)
    {
        return static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, label, CreateMode::Normal));
    }
    // A texture initialised with the pixel bytes 0, 1, 2, ... (mod 251).
    static Texture2D* MakeFilled(int32_t width, int32_t height, TextureFormatCode format, uint32_t flags = 0)
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1));
        TextureImageData* block = texture->GetPixelData();
        for (uint32_t index = 0; block != nullptr && index < block->GetImageSize(); ++index)
            block->GetData()[index] = uint8_t(index % 251);
        return texture;
    }

    // The recorded calls of a slot from index from on.
    std::vector<RecordingGraphicsDevice::Call> CallsOf(int32_t slot, size_t from = 0) const
    {
        std::vector<RecordingGraphicsDevice::Call> out;
        for (size_t index = from; index < device->calls.size(); ++index)
            if (device->calls[index].slot == slot)
                out.push_back(device->calls[index]);
        return out;
    }

public:
    // Recorded slot numbers of the texture calls; other fixtures that watch textures read them too.
    static constexpr int32_t SlotUploadTexture = 53;
    static constexpr int32_t SlotFreeTextureId = 113;
    static constexpr int32_t SlotDeleteTexture = 120;
    static constexpr int32_t SlotSetTextureName = 169;
    static constexpr int32_t SlotSetTextureParams = 229;
    static constexpr int32_t SlotNoteUploadedPixels = 230;

protected:
    EngineTestStartup startup;
    RecordingGraphicsDevice* device = nullptr;
};

// Textures read from object files that the test writes: the file system over a fresh data
// folder, the file read thread and the object store, made before the engine core starts as in
// start-up phase 1.
class TextureStoreTest : public TextureTest {
protected:
    void BeforeStartup() override
    {
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        FileReadThread::Create();
        store = ObjectStore::Create();
    }
    void BeforeStop() override
    {
        std::vector<NativeObject*> objects;
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            objects.push_back(object);
        for (NativeObject* object : objects)
            NativeObject::DestroyWithoutStore(object);
        ObjectStore::Destroy();
    }
    void AfterStop() override
    {
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }

    // A version 17 object file of 2D textures read by stream (no field trees), in either byte
    // order; each texture's local id is its index + 1. Answers the file's path.
    std::string WriteTextureFile(const std::string& name, const std::vector<StoredTexture>& textures, bool bigEndian)
    {
        ObjectFileLayout layout(17, bigEndian);
        layout.fieldTrees = false;
        ObjectFileType type;
        type.classId = Texture2D::PersistentId;
        layout.types = {type};
        for (size_t index = 0; index < textures.size(); ++index)
            layout.AddObject(int64_t(index + 1), 0, textures[index].Build(bigEndian));
        const std::vector<uint8_t> bytes = layout.Build();
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }
    Texture2D* Load(const std::string& path, int64_t localId)
    {
        NativeObject* object = store->LoadByInstanceId(store->InstanceIdOf(path, localId));
        return object != nullptr && object->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(object)
                                                                                 : nullptr;
    }

    char folderBuffer[64] = "/tmp/texture_store_test_XXXXXX";
    std::string folder;
    ObjectStore* store = nullptr;
};
