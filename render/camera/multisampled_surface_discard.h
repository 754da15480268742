#pragma once
// A target the camera is about to draw afresh need not keep its multisampled pixels: telling
// the device so spares a tiled back end the load of the old samples. Single-sampled targets
// are left alone, as their contents may be read before they are drawn over. Main thread.

class RenderTexture;

// The texture's colour, resolved and depth contents (the back buffer's for null) are dropped
// when its colour surface holds two samples or more.
void DiscardMultisampledSurfaces(RenderTexture* texture);
