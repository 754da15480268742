#pragma once
// Golden images of the OpenGL device: 8-bit RGBA frames, top row first, kept as PNG files under
// tests/graphics/golden/ (the cameras' frames under tests/render/golden/) and compared byte for byte (llvmpipe frames are identical from run to
// run for one Mesa version). A mismatch writes the frame into the build folder and names it; with
// ENGINE_REWRITE_GOLDEN=1 in the environment the golden file is rewritten instead.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GraphicsDevice;

struct GoldenFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4
};

bool ReadPngFile(const std::string& path, GoldenFrame& out);
// The PNG image held in memory, as ReadPngFile reads a file.
bool ReadPngBytes(const uint8_t* bytes, size_t size, GoldenFrame& out);
bool WritePngFile(const std::string& path, const GoldenFrame& frame);

// Empty when the frame equals the golden image of the name; else what went wrong, naming the
// file the frame was written to.
std::string CompareWithGolden(const std::string& name, const GoldenFrame& frame);
// The same against the golden images of another folder.
std::string CompareWithGoldenIn(const std::string& folder, const std::string& name, const GoldenFrame& frame);

// Mesa as the OpenGL tests run it: software rendering, its shader cache in the build folder.
void PrepareOpenGLTestEnvironment();
// The device's frame of width x height from the origin, top row first; false when reading fails.
bool ReadGoldenFrame(GraphicsDevice& device, int32_t width, int32_t height, GoldenFrame& out);
