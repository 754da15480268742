// Engine.Core.ApplicationInfo::CaptureScreen: a screen capture that a script asks for, written
// at the end of the next frame. A script names the file, so the path is held to the
// application's own folders: a relative path of plain names is taken inside the persistent
// data folder, an absolute one only when it lies inside the data folder or the persistent data
// folder. Any other path is refused with an error and nothing is captured.
#include <string>
#include <string_view>

#include "core/log/report.h"
#include "core/text/path_utilities.h"
#include "render/bindings/render_bindings.h"
#include "render/screen_capture.h"
#include "runtime/per_user_folders.h"
#include "scripting/bindings/binding_glue.h"

namespace {

constexpr const char* PathRefusedText =
    "A screen capture is written only inside the persistent data folder (a relative path of plain names) or, "
    "by an absolute path, inside the data or persistent data folder";

// The file's path inside folder, or empty when path does not stay inside it.
CoreString InsideFolder(std::string_view folder, std::string_view path)
{
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/')
        return CoreString();
    return PathHasOnlyPlainSegments(path.substr(folder.size() + 1)) ? CoreString(path) : CoreString();
}

}  // namespace

CoreString RenderBindings::ScreenCapturePath(std::string_view path)
{
    const CoreString persistent = GetPersistentDataFolder();
    if (!path.empty() && path[0] != '/')
        return !persistent.empty() && PathHasOnlyPlainSegments(path) ? PathJoin(persistent, path) : CoreString();
    CoreString inside = InsideFolder(GetDataFolderPath(), path);
    return !inside.empty() ? inside : InsideFolder(persistent, path);
}

namespace {

void CaptureScreen(ScriptStringArg path, int32_t scale)
{
    const CoreString target = RenderBindings::ScreenCapturePath(path.ToStdString());
    if (target.empty()) {
        ReportAt(PathRefusedText, ReportMode::Error);
        return;
    }
    ScreenCapture::Request(target.c_str(), scale);
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&CaptureScreen>("Engine.Core.ApplicationInfo::CaptureScreen"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::ScreenCaptureEntries() { return Calls; }
