#pragma once
// The form a stored resource path must take before the engine reads it. The path comes from an
// object file or a downloaded archive, so it could name any local file, whose bytes scripts
// could then read back: only a relative path without ".." steps or '\' is accepted, and it is
// resolved through the file system, inside the data folder or a mounted archive.

#include "core/containers/core_string.h"

bool IsConfinedResourcePath(const char* path);
// The full path of a confined resource path through the file system.
CoreString ResolveResourcePath(const char* path);
