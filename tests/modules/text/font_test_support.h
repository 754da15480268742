#pragma once
// The fixture of the font tests: the engine started with the serialize, runtime, graphics and
// render libraries and the text module (the Font class, its library, its interface), a recording
// device as the real device, and a fixture font folder holding copies of DejaVu faces that the
// system font folder query is pointed at. Fonts made here are static until a test makes them
// dynamic; MakeDynamicFont gives one with its own atlas texture.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_classes.h"
#include "modules/text/font.h"
#include "modules/text/font_module.h"
#include "modules/text/system_font_registry.h"
#include "platform/fonts/system_font_folders.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

namespace FontTestFiles {
namespace fs = std::filesystem;
inline const fs::path DejaVu = "/usr/share/fonts/truetype/dejavu";

// A folder of the process's own holding copies of the DejaVu faces, made the only system font
// folder (the registry is searched again).
inline fs::path MakeFixtureFolder(const std::vector<std::string>& faces)
{
    const fs::path folder = fs::temp_directory_path() / ("font-test-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& face : faces)
        fs::copy_file(DejaVu / face, folder / face);
    SystemFontFolders::SetTreesForTests({CoreString(folder.c_str())});
    SystemFontRegistry::Destroy();
    return folder;
}
// The system font folders and registry as they were.
inline void RemoveFixtureFolder(const fs::path& folder)
{
    SystemFontRegistry::Destroy();
    SystemFontFolders::SetTreesForTests({});
    fs::remove_all(folder);
}
}  // namespace FontTestFiles

// A static font of the size.
inline Font* MakeTestFont(int32_t size = 16)
{
    Font* font = static_cast<Font*>(ProduceObject(&Font::typeRecord, 0, Label50, CreateMode::Normal));
    font->Reset();
    font->SetFontSize(size);
    return font;
}
// A dynamic font of the names with an atlas texture of its own, loaded as after a read.
inline Font* MakeTestDynamicFont(std::initializer_list<const char*> names, int32_t size = 16,
                                 uint32_t atlasWidth = 256, uint32_t atlasHeight = 256)
{
    Font* font = MakeTestFont(size);
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal));
    font->SetTextureReference(texture->GetInstanceId());
    DynamicFont& data = font->Data();
    data.caseMode = FontCaseMode::Dynamic;
    for (const char* name : names)
        data.fontNames.emplace_back(name);
    data.SetAtlasSize(atlasWidth, atlasHeight);
    font->OnLoaded(LoadMode::AfterRead);
    return font;
}

inline EngineTestLibrary TextTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &FontModule::RegisterClasses;
    library.shutdown = &FontModule::Cleanup;
    return library;
}

class FontTest : public ::testing::Test {
protected:
    // The faces copied into the fixture folder, from DejaVu's folder.
    virtual std::vector<std::string> FixtureFaces() const { return {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}; }

    void SetUp() override
    {
        folder = FontTestFiles::MakeFixtureFolder(FixtureFaces());

        realDevice = CreateDevice();
        if (realDevice != nullptr)
            SetRealGraphicsDevice(realDevice);

        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), RenderTestLibrary(), TextTestLibrary()};
        options.registerClasses = [this] { RegisterTestClasses(); };
        options.beforeClassInitialise = &FontModule::Init;
        startup.Start(UsesRenderClasses() ? EngineTestStage::MessageMatrix : EngineTestStage::ClassTransfers,
                      std::move(options));
    }
    void TearDown() override
    {
        startup.Stop();
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        if (realDevice != nullptr)
            DestroyGraphicsDevice(realDevice);
        // Creating the device filled the process's capability record; it goes back as it was.
        GetGraphicsCaps() = savedCaps;
        FontTestFiles::RemoveFixtureFolder(folder);
    }

    // The text components' tests start up to the message matrix (their messages and the
    // renderer scene).
    virtual bool UsesRenderClasses() const { return false; }
    // The test's own classes, after the libraries' and before the numbering.
    virtual void RegisterTestClasses() {}

    // The real device of the test: a recording device by default (kept in device).
    virtual GraphicsDevice* CreateDevice()
    {
        device = CreateRecordingGraphicsDevice();
        device->answers.maxTextureSize = 16384;
        device->ReportCapabilities();
        return device;
    }

    static Font* MakeFont(int32_t size = 16) { return MakeTestFont(size); }
    static Font* MakeDynamicFont(std::initializer_list<const char*> names, int32_t size = 16,
                                 uint32_t atlasWidth = 256, uint32_t atlasHeight = 256)
    {
        return MakeTestDynamicFont(names, size, atlasWidth, atlasHeight);
    }
    static std::u16string Text(const char* text)
    {
        std::u16string out;
        for (const char* c = text; *c != 0; ++c)
            out.push_back(char16_t(uint8_t(*c)));
        return out;
    }
    static bool Request(Font& font, const std::u16string& text, int32_t size = 0, uint32_t style = 0, float scale = 1.0f)
    {
        return font.Data().RequestCharacters(text.data(), int32_t(text.size()), size, scale, style, nullptr);
    }

    std::filesystem::path folder;
    RecordingGraphicsDevice* device = nullptr;
    GraphicsDevice* realDevice = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    EngineTestStartup startup;
};
