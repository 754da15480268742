#pragma once
// Once per process, for the fuzz targets and benchmarks that lay text out: the font classes
// started on DejaVu's folder, a null device as the real device, and one dynamic DejaVu Sans
// font of size 16 with an atlas texture of its own.

#include "fuzz/font_classes_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/texture2d.h"
#include "modules/text/font.h"

inline Font& TextFixtureFont()
{
    static Font* const font = [] {
        FontClassesStartup::StartOnce("/usr/share/fonts/truetype/dejavu");
        SetRealGraphicsDevice(CreateNullGraphicsDevice());
        Font* made = static_cast<Font*>(ProduceObject(&Font::typeRecord, 0, Label50, CreateMode::Normal));
        Texture2D* texture =
            static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal));
        made->Reset();
        made->SetFontSize(16);
        made->SetTextureReference(texture->GetInstanceId());
        made->Data().caseMode = FontCaseMode::Dynamic;
        made->Data().fontNames = {"DejaVu Sans"};
        made->OnLoaded(LoadMode::AfterRead);
        return made;
    }();
    return *font;
}
