/*
 * Keeps one process-wide list of texture pointers, which it does not own, and sends each broadcast
 * through ForEach.
 */
#include "modules/audio/video/video_texture_list.h"

#include <algorithm>

#include "modules/audio/video/video_texture_base.h"

namespace VideoTextureList {

namespace {

// Built on the first call, so a caller running during static initialisation still finds a
// constructed list.
std::vector<VideoTextureBase*>& List()
{
    static std::vector<VideoTextureBase*> list;
    return list;
}

// The action may change the list: the copy keeps the loop's iterators valid, and Contains compares
// addresses only, so a pointer removed earlier in the walk is skipped without being dereferenced.
// A texture added meanwhile waits for the next broadcast.
template <class Action>
void ForEach(Action action)
{
    const std::vector<VideoTextureBase*> snapshot = List();
    for (VideoTextureBase* texture : snapshot)
        if (Contains(texture))
            action(*texture);
}

}  // namespace

void Add(VideoTextureBase* texture)
{
    if (texture != nullptr && !Contains(texture))
        List().push_back(texture);
}

void Remove(VideoTextureBase* texture)
{
    std::vector<VideoTextureBase*>& list = List();
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
}

bool Contains(const VideoTextureBase* texture)
{
    const std::vector<VideoTextureBase*>& list = List();
    return std::find(list.begin(), list.end(), texture) != list.end();
}

const std::vector<VideoTextureBase*>& Textures() { return List(); }

void UpdateAll()
{
    ForEach([](VideoTextureBase& texture) {
        // Comes before the playing test, so textures that are not playing lose the flag too.
        texture.ClearUploaded();
        if (texture.IsPlaying())
            texture.Update();
    });
}

void PauseAll()
{
    ForEach([](VideoTextureBase& texture) { texture.Pause(); });
}

void StopAndRefreshAll()
{
    ForEach([](VideoTextureBase& texture) {
        texture.Stop();
        texture.UnloadFromDevice(false);
        texture.UploadToDevice();
    });
}

void SceneLoadedAll()
{
    ForEach([](VideoTextureBase& texture) { texture.OnSceneLoaded(); });
}

void DeviceLostAll()
{
    ForEach([](VideoTextureBase& texture) { texture.OnDeviceLost(); });
}

}  // namespace VideoTextureList
