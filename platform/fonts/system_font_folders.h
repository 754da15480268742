#pragma once
// The folders that hold the system's font files. On this platform they are every folder of
// the system's, the local installation's and the user's share/fonts trees (/usr/share/fonts,
// /usr/local/share/fonts, the user's data folder's fonts, ~/.fonts), each answered once, so
// that listing each folder's own entries finds every installed file. When none of the trees
// can be read, the fixed default folder is answered alone.
//
// Main thread, or one thread at a time: the test override is a plain process-wide setting.

#include <vector>

#include "core/containers/core_string.h"

namespace SystemFontFolders {
constexpr const char* DefaultFolder = "/usr/share/fonts/truetype";

// The folders in a stable order (each tree's own order of names), appended to out.
void List(std::vector<CoreString>& out);

// Tests: the trees to walk instead of the system's; an empty list restores them.
void SetTreesForTests(std::vector<CoreString> trees);
}  // namespace SystemFontFolders
