#pragma once
// Copies of one texture into another on the device: the whole texture, one element (image and
// mip level) or a rectangle of one element. Each request is checked against both textures and
// every refusal is one error naming the offending values (a refused copy changes neither
// texture); where both textures keep CPU pixels the copy is mirrored there first, then the
// device copies.
//
// CPU pixels by kind: a 2D kind (Texture2D and its descendants) its pixel block, made private
// first, at element x bytes per image; a 2D array its buffer at element x slice size; a 3D
// texture its buffer; other kinds none. A mirror never reaches past the bytes a texture holds.
//
// Threads: main thread.

#include <cstdint>

class NativeObject;
class Texture;
class Texture2D;

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTextureElement(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
                        int32_t destinationElement, int32_t destinationMip);
bool CopyTextureRegion(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                       int32_t width, int32_t height, Texture* destination, int32_t destinationElement,
                       int32_t destinationMip, int32_t destinationX, int32_t destinationY);
// Elements and mips inside both textures, and not the same element and mip of one texture.
bool ValidateCopyElements(Texture* destination, Texture* source, int32_t sourceElement, int32_t sourceMip,
                          int32_t destinationElement, int32_t destinationMip);
// The object when it is a Texture2D or a descendant, else null.
Texture2D* AsTexture2DKind(NativeObject* object);
