#pragma once
// What a movie decoder shows its pictures into: the owning video texture. The decoder asks
// whether a pixel buffer exists before it takes a picture out of the video decoder, then
// hands the picture on. Main thread.

struct YuvFrameDesc;

class MovieFrameTarget {
public:
    virtual bool HasPixelBuffer() const = 0;
    virtual void ConvertYuvFrame(const YuvFrameDesc& frame) = 0;

protected:
    ~MovieFrameTarget() = default;
};
