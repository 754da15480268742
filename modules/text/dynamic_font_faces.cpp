// The face search of dynamic fonts: keys, the own faces and the fallback fonts' faces, the
// system's files, and the faces of the embedded font file.

#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "modules/text/dynamic_font.h"
#include "modules/text/font.h"
#include "modules/text/font_library.h"
#include "modules/text/system_font_registry.h"
#include "runtime/builtin_resources.h"

namespace {

// Stands in as the family name when the embedded file carries none, so that its face still gets a
// key in faceMap and an entry in fontNames.
constexpr const char* PlaceholderFamilyName = "Embedded Font";
// The leading space is part of the suffix: erasing it from "Foo Bold" leaves "Foo" with no
// trailing blank, which matters because faces are looked up by exact name.
constexpr const char* BoldSuffix = " Bold";
constexpr const char* ItalicSuffix = " Italic";

// Translates FreeType's style flags into FontStyle bits, the form that FontKey uses. A face with
// neither flag gives 0, the regular style.
uint32_t FaceStyle(FT_Face face)
{
    uint32_t style = 0;
    if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
        style |= FontStyle::Bold;
    if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
        style |= FontStyle::Italic;
    return style;
}

// Removes the first occurrence of suffix; whether there was one.
bool RemoveFirst(CoreString& name, const char* suffix)
{
    const size_t at = name.find(suffix);
    if (at == CoreString::npos)
        return false;
    name.erase(at, std::strlen(suffix));
    return true;
}

}  // namespace

// Null when there is no resource manager, when the name does not resolve or when the object found
// is not a font, so callers must check. The type is tested before the cast because the id lookup
// yields a plain NativeObject.
Font* BuiltinDefaultFont()
{
    const BuiltinResources* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return nullptr;
    NativeObject* object = ObjectRef::Dereference(resources->FindInstanceId(&Font::typeRecord, Font::BuiltinFontName));
    return object != nullptr && object->IsDerivedFrom(Font::typeRecord) ? static_cast<Font*>(object) : nullptr;
}

// Looks in this font's own map, then in the fallback fonts' maps, then on the system. An entry
// holding null is also an answer: it ends the search at once, so a file that failed to open is not
// tried again.
FT_Face DynamicFont::FindFace(const FontKey& key)
{
    const auto own = faceMap.find(key);
    if (own != faceMap.end())
        return own->second;
    for (const ObjectRef& reference : fallbackFonts) {
        NativeObject* object = reference.Dereference();
        if (object == nullptr || !object->IsDerivedFrom(Font::typeRecord))
            continue;
        // Reads the faces the fallback already has open and opens none there. Its own fallbacks
        // are not followed, so fonts that name each other cannot loop. A face returned from here
        // stays in the other font's map.
        const FaceMap& faces = static_cast<Font*>(object)->Data().Faces();
        const auto found = faces.find(key);
        if (found != faces.end())
            return found->second;
    }
    return OpenSystemFace(key);
}

// Opens the system's file for the key and records the result in faceMap, failures included. A key
// without a file leaves no entry, so the registry is asked again next time.
FT_Face DynamicFont::OpenSystemFace(const FontKey& key)
{
    const SystemFontFile file = SystemFontRegistry::FindFile(key);
    if (file.path.empty())
        return nullptr;
    // The entry is made before the file is opened, so a missing library or a failed open stays
    // behind as null, and FindFace then stops at it.
    FT_Face& entry = faceMap[key];
    entry = nullptr;
    FT_Library library = FontLibrary::Get();
    if (library == nullptr || FT_New_Face(library, file.path.c_str(), file.faceIndex, &entry) != 0)
        entry = nullptr;
    return entry;
}

FT_Face DynamicFont::FindFaceWithGlyph(const FontKey& key, uint32_t character)
{
    FT_Face face = FindFace(key);
    // FreeType returns glyph index 0 for a character the face does not map, so a face that exists
    // can still be passed over here.
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    // Drops the style bits together: bold italic goes straight to regular, not through bold. The
    // second call has style 0, which ends the recursion.
    if (key.style != 0)
        return FindFaceWithGlyph(FontKey{key.name, 0}, character);
    return nullptr;
}

// Tries the font's names in order, then the default families; the first face with the character
// wins. Null means that none of them has it. For the name "Foo Bold" and style 0 the keys tried
// are "Foo Bold" regular, "Foo" bold, then "Foo" regular.
FT_Face DynamicFont::FindFaceForCharacter(uint32_t style, uint32_t character)
{
    for (size_t i = 0; i < fontNames.size(); ++i) {
        // A copy: a face opened on the way may not change the list, but the names are kept apart
        // from the search's own edits.
        const CoreString name = fontNames[i];
        if (FT_Face face = FindFaceWithGlyph(FontKey{name, style}, character))
            return face;
        // A name may carry its style as words while the system lists the family without them. Each
        // suffix found moves into the style bits, added to those requested: "Foo Bold Italic"
        // becomes "Foo" with both bits set.
        CoreString plain = name;
        uint32_t plainStyle = style;
        bool removed = false;
        if (RemoveFirst(plain, BoldSuffix)) {
            plainStyle |= FontStyle::Bold;
            removed = true;
        }
        if (RemoveFirst(plain, ItalicSuffix)) {
            plainStyle |= FontStyle::Italic;
            removed = true;
        }
        if (removed) {
            if (FT_Face face = FindFaceWithGlyph(FontKey{plain, plainStyle}, character))
                return face;
        }
    }
    for (const char* name : DefaultFontFamilyNames) {
        if (FT_Face face = FindFaceWithGlyph(FontKey{name, style}, character))
            return face;
    }
    return nullptr;
}

// Opens the embedded font file if no face is open yet, then fills in the ascent and line spacing
// if the ascent is still 0. fontNames and the owner's font size must be set beforehand, since the
// metrics are computed from them.
void DynamicFont::SetupFaces()
{
    FT_Library library = FontLibrary::Get();
    if (!fontData.Empty() && faceMap.empty()) {
        // The faces read the bytes for as long as they are open: they get a copy of their own,
        // so that a later read of the font cannot free bytes under them.
        faceBytes.ClearAndFree();
        FT_Face face = nullptr;
        if (faceBytes.Resize(fontData.Size()))
            std::memcpy(faceBytes.Data(), fontData.Data(), fontData.Size());
        // The size comparison catches a failed Resize, so FreeType is not handed a buffer shorter
        // than the font data.
        if (library == nullptr || faceBytes.Size() != fontData.Size() ||
            FT_New_Memory_Face(library, faceBytes.Data(), FT_Long(faceBytes.Size()), 0, &face) != 0) {
            faceBytes.ClearAndFree();
            char message[256];
            std::snprintf(message, sizeof(message),
                          "Font \"%s\": its embedded font file cannot be opened; its names and the system fonts are "
                          "searched instead",
                          owner.GetName());
            ReportAt(message, ReportMode::Error, owner.GetInstanceId());
        } else {
            const CoreString family =
                face->family_name != nullptr && face->family_name[0] != '\0' ? face->family_name : PlaceholderFamilyName;
            // The embedded family goes first so that it is searched before the other names. The
            // check keeps a repeated setup from inserting it again.
            if (fontNames.empty() || fontNames[0] != family)
                fontNames.insert(fontNames.begin(), family);
            const uint32_t style = FaceStyle(face);
            faceMap[FontKey{family, style}] = face;
            // A bold or italic file is also entered as regular, through a second face over the
            // same bytes. Otherwise a style 0 lookup, such as the one for metrics, would miss the
            // embedded file.
            if (style != 0) {
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(library, faceBytes.Data(), FT_Long(faceBytes.Size()), 0, &regular) != 0)
                    regular = nullptr;
                faceMap[FontKey{family, 0}] = regular;
            }
        }
    }
    // A nonzero ascent, stored or computed earlier, also keeps the line spacing as it is. While it
    // stays 0, a later call tries again.
    if (ascent != 0.0f)
        return;
    float spacing = 0.0f;
    if (ComputeMetricsFromNames(fontNames, owner.GetFontSize(), ascent, spacing)) {
        owner.SetLineSpacing(spacing);
        return;
    }
    FontNameList defaults(std::begin(DefaultFontFamilyNames), std::end(DefaultFontFamilyNames));
    if (ComputeMetricsFromNames(defaults, owner.GetFontSize(), ascent, spacing)) {
        owner.SetLineSpacing(spacing);
        return;
    }
    const Font* builtin = BuiltinDefaultFont();
    // The built-in font cannot borrow from itself: its own ascent is still 0 at this point.
    if (builtin != nullptr && builtin != &owner) {
        ascent = builtin->GetAscent();
        owner.SetLineSpacing(builtin->GetLineSpacing());
    }
}

// Takes the metrics of the first name with a usable regular face; the outputs stay untouched when
// it returns false. At 16 pixels per em with 2048 design units, an ascender of 1536 gives an
// ascent of 12, and a height of 2560 gives a line spacing of 20.
bool DynamicFont::ComputeMetricsFromNames(const FontNameList& names, int32_t pixelSize, float& outAscent,
                                          float& outLineSpacing)
{
    for (const CoreString& name : names) {
        FT_Face face = FindFace(FontKey{name, 0});
        // A face without design units (bitmap only) gives no metrics.
        if (face == nullptr || face->units_per_EM == 0)
            continue;
        // A size of 0 or less is raised to 1 pixel. The height of 0 tells FreeType to use the
        // width for both.
        if (FT_Set_Pixel_Sizes(face, FT_UInt(pixelSize > 0 ? pixelSize : 1), 0) != 0)
            continue;
        const float pixelsPerEm = float(face->size->metrics.y_ppem);
        outAscent = pixelsPerEm * float(face->ascender) / float(face->units_per_EM);
        outLineSpacing = pixelsPerEm * float(face->height) / float(face->units_per_EM);
        return true;
    }
    return false;
}
