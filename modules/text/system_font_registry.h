#pragma once
// The process-wide registry of the system's font files: every scalable face of every font file
// in the system font folders, keyed by family name and style bits. It is filled by one scan on
// first use and lives until Destroy (the font class's clean-up). When two files offer one key,
// the first scanned stays unless a later one names its style canonically ("Regular", "Bold",
// "Italic", "Bold Italic" for styles 0 to 3).
//
// Files that cannot be opened, faces without a family name and missing folders are passed over
// without a report. Paths come only from the folder listing, never from font contents.
// Main thread, or one thread at a time.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "modules/text/font_key.h"

struct SystemFontFile {
    CoreString path;  // empty: no file
    int32_t faceIndex = 0;
};

namespace SystemFontRegistry {
// The file of the key; an empty path when no system face has it.
SystemFontFile FindFile(const FontKey& key);
// The styled name of every face, in key order, appended to out.
void GetInstalledFontNames(std::vector<CoreString>& out);
// The name followed by the suffix of style 1, 2 or 3 (" Bold", " Italic", " Bold Italic");
// other styles give the name alone.
CoreString StyledName(const CoreString& name, uint32_t style);
// The style name the library reports for a face of the style's usual cut, or "".
const char* CanonicalStyleName(uint32_t style);

// Probes every face of one file and adds the scalable ones that have a family name.
void AddFile(const CoreString& path);
// Keeps or replaces the key's file as described above.
void Add(const FontKey& key, const SystemFontFile& file, const CoreString& styleName);
// Empties the registry; the next use scans again.
void Destroy();
}  // namespace SystemFontRegistry
