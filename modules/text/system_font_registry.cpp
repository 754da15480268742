/*
 * Finds the system's font files and answers which file and face hold a family and style. A lookup
 * goes through Scanned, whose first call lists the font folders and hands each font file to
 * AddFile, which probes the faces with FreeType and passes them to Add. Add settles which file
 * keeps a key that several faces share. All of it works on one static state without a lock, and
 * Destroy returns that state to unscanned.
 */
#include "modules/text/system_font_registry.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "core/memory/stl_allocator.h"
#include "modules/text/font_library.h"
#include "platform/fonts/system_font_folders.h"

namespace {

using Registry = std::map<FontKey, SystemFontFile, std::less<FontKey>, StlAllocator<std::pair<const FontKey, SystemFontFile>, Label34>>;

// Both tables are indexed by the style bits that AddFile sets: 1 for bold, 2 for italic, 3 for
// both.
constexpr const char* StyleSuffixes[4] = {"", " Bold", " Italic", " Bold Italic"};
constexpr const char* CanonicalStyleNames[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
// What the library opens: TrueType and OpenType files and their collections.
constexpr const char* FontFileExtensions[4] = {".ttf", ".otf", ".ttc", ".otc"};

struct RegistryState {
    std::unique_ptr<Registry> entries;
    // Kept apart from entries because Add can create the map before any scan has run.
    bool scanned = false;
};

RegistryState& State()
{
    static RegistryState state;
    return state;
}

// Never starts a scan. Add relies on this, since it runs in the middle of one.
Registry& Entries()
{
    std::unique_ptr<Registry>& entries = State().entries;
    if (entries == nullptr)
        entries = std::make_unique<Registry>();
    return *entries;
}

bool HasFontExtension(const std::filesystem::path& path)
{
    // Lowers ASCII letters only, independent of the locale, so ".TTF" matches.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return std::find(std::begin(FontFileExtensions), std::end(FontFileExtensions), extension) !=
           std::end(FontFileExtensions);
}

// Every font file of every system font folder (each folder's own entries), then every face.
Registry& Scanned()
{
    if (State().scanned)
        return Entries();
    // Set before the work, so a lookup made during the scan would get the entries so far rather
    // than start another one.
    State().scanned = true;
    // True only if this call created the library; one that was already in use must survive the
    // scan.
    const bool madeLibrary = FontLibrary::Get() == nullptr && FontLibrary::Create();
    std::vector<CoreString> folders;
    SystemFontFolders::List(folders);
    for (const CoreString& folder : folders) {
        namespace fs = std::filesystem;
        // The error code overloads report instead of throwing: a missing folder gives no entries,
        // and a listing that breaks off still has its earlier files added.
        std::error_code error;
        std::vector<CoreString> files;
        for (fs::directory_iterator entry(fs::path(folder.c_str()), error); !error && entry != fs::directory_iterator();
             entry.increment(error)) {
            std::error_code kindError;
            if (entry->is_regular_file(kindError) && HasFontExtension(entry->path()))
                files.push_back(CoreString(entry->path().c_str()));
        }
        // The listing's order is the file system's; names sort the scan so that it repeats.
        std::sort(files.begin(), files.end());
        for (const CoreString& file : files)
            SystemFontRegistry::AddFile(file);
    }
    if (madeLibrary)
        FontLibrary::Destroy();
    return Entries();
}

}  // namespace

const char* SystemFontRegistry::CanonicalStyleName(uint32_t style) { return style < 4 ? CanonicalStyleNames[style] : ""; }

CoreString SystemFontRegistry::StyledName(const CoreString& name, uint32_t style)
{
    return style >= 1 && style <= 3 ? name + StyleSuffixes[style] : name;
}

// Faces share a key because the style has only two bits: a "Light" and a "Regular" cut of one
// family are both style 0. If "Light" came first, "Regular" replaces it, and a later "Medium"
// changes nothing. Among several canonical faces the last one added wins.
void SystemFontRegistry::Add(const FontKey& key, const SystemFontFile& file, const CoreString& styleName)
{
    Registry& registry = Entries();
    const auto [entry, inserted] = registry.emplace(key, file);
    if (inserted || (entry->second.faceIndex == file.faceIndex && entry->second.path == file.path))
        return;
    if (styleName == CanonicalStyleName(key.style))
        entry->second = file;
}

void SystemFontRegistry::AddFile(const CoreString& path)
{
    FT_Library library = FontLibrary::Get();
    if (library == nullptr)
        return;
    // Starts at 1 so that face 0 is tried; the real count is known only once a face opens. A file
    // whose face 0 fails is therefore given up after one attempt.
    FT_Long faceCount = 1;
    for (FT_Long index = 0; index < faceCount && index <= INT32_MAX; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0)
            continue;
        faceCount = face->num_faces;
        const bool scalable = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        if (face->family_name != nullptr && face->family_name[0] != '\0' && scalable) {
            uint32_t style = 0;
            if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
                style |= 1u;
            if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
                style |= 2u;
            const CoreString styleName = face->style_name != nullptr ? face->style_name : "";
            Add(FontKey{face->family_name, style}, SystemFontFile{path, int32_t(index)}, styleName);
        }
        // Frees the face's name strings too, so they have to be used before this.
        FT_Done_Face(face);
    }
}

SystemFontFile SystemFontRegistry::FindFile(const FontKey& key)
{
    const Registry& registry = Scanned();
    const auto found = registry.find(key);
    return found != registry.end() ? found->second : SystemFontFile{};
}

void SystemFontRegistry::GetInstalledFontNames(std::vector<CoreString>& out)
{
    // A name can appear twice: family "Foo Bold" in style 0 and family "Foo" in style 1 both read
    // "Foo Bold".
    for (const auto& [key, file] : Scanned())
        out.push_back(StyledName(key.name, key.style));
}

void SystemFontRegistry::Destroy()
{
    State().entries.reset();
    State().scanned = false;
}
