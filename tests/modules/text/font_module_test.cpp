// The text module's start and stop: the interface in its slot, the font library with the
// Font class's callbacks, and both gone again after the shut-down.

#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "modules/text/font_library.h"
#include "tests/modules/text/font_test_support.h"

namespace {

class FontModuleTest : public FontTest {};

}  // namespace

TEST_F(FontModuleTest, StartPublishesTheInterfaceAndTheLibraryAndStopTakesBothAway)
{
    EXPECT_NE(GetTextModuleInterface(), nullptr);
    ASSERT_NE(FontLibrary::Get(), nullptr);
    // A font's faces are closed with it, before the library goes.
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    ASSERT_NE(font->Data().FindFaceForCharacter(0, 'A'), nullptr);
    startup.Stop();
    EXPECT_EQ(GetTextModuleInterface(), nullptr);
    EXPECT_EQ(FontLibrary::Get(), nullptr);
}
