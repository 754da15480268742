#pragma once
// VideoTextureList: every loaded video texture, in the order they were loaded, and the
// broadcasts the audio module runs over them. A texture joins in its OnLoaded and leaves in
// its pre-destroy step. Main thread only; a broadcast walks a copy, so a texture that leaves
// during one is not visited after it left.

#include <vector>

class VideoTextureBase;

namespace VideoTextureList {

void Add(VideoTextureBase* texture);
void Remove(VideoTextureBase* texture);
bool Contains(const VideoTextureBase* texture);
const std::vector<VideoTextureBase*>& Textures();

// Clears each texture's uploaded flag, then updates each playing one.
void UpdateAll();
void PauseAll();
// Stops each texture, then unloads it from the device and uploads it again.
void StopAndRefreshAll();
// The two further broadcasts: a scene was loaded, the device lost its textures.
void SceneLoadedAll();
void DeviceLostAll();

}  // namespace VideoTextureList
