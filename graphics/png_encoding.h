#pragma once
// PNG encoding of an image buffer through the PNG library: 8-bit channels, format 3 as RGB and
// format 4 as RGBA, rows top first. Any thread (the screen-capture writer calls it).

class ImageBuffer;

// Encodes the image and writes it to the path; false when the image is empty or the library
// could not write the file.
bool WritePngFile(const ImageBuffer& image, const char* path);
