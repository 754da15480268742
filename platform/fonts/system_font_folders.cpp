#include "platform/fonts/system_font_folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::vector<CoreString>& TestTrees()
{
    static std::vector<CoreString> trees;
    return trees;
}

std::vector<CoreString> SystemTrees()
{
    std::vector<CoreString> trees = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        trees.push_back(CoreString(data) + "/fonts");
    else if (home != nullptr && home[0] == '/')
        trees.push_back(CoreString(home) + "/.local/share/fonts");
    if (home != nullptr && home[0] == '/')
        trees.push_back(CoreString(home) + "/.fonts");
    return trees;
}

// The tree's folders, itself first, sorted by path; nothing when it is no readable folder.
// Linked folders are not followed, so a link loop cannot keep the walk going.
void AddTree(const CoreString& root, std::vector<CoreString>& folders)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(fs::path(root.c_str()), error))
        return;
    std::vector<CoreString> found = {root};
    fs::recursive_directory_iterator walk(fs::path(root.c_str()), fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code kindError;
        if (walk->is_directory(kindError) && !walk->is_symlink(kindError))
            found.push_back(CoreString(walk->path().c_str()));
    }
    std::sort(found.begin() + 1, found.end());
    for (CoreString& folder : found) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
}

}  // namespace

void SystemFontFolders::List(std::vector<CoreString>& out)
{
    const std::vector<CoreString> trees = TestTrees().empty() ? SystemTrees() : TestTrees();
    std::vector<CoreString> folders;
    for (const CoreString& tree : trees)
        AddTree(tree, folders);
    if (folders.empty())
        folders.push_back(DefaultFolder);
    out.insert(out.end(), folders.begin(), folders.end());
}

void SystemFontFolders::SetTreesForTests(std::vector<CoreString> trees) { TestTrees() = std::move(trees); }
