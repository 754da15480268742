#pragma once
// The check of an object file's stored classes against the running build: every stored type's
// hash must equal the one the build configuration records for it. Script types (the script
// behaviour class, or a type without a class id in an old file) are looked up by their
// script hash in the configuration's script hashes, every other type by its class record in
// the class hashes. A type the configuration does not list looks up as the zero hash, and so
// does every type when no build configuration is loaded.

#include <string_view>

#include "core/containers/core_string.h"

class ObjectFile;

// True when every stored type of the file matches; otherwise false with error naming source
// (the first mismatch). error is cleared first.
bool CheckObjectFileClasses(const ObjectFile& file, std::string_view source, CoreString& error);

// The same for the object store's file of fileName, opened when it is not open yet; a file
// the store cannot open fails with a message naming source. Without a store: false.
bool CheckSerializedFileClasses(std::string_view fileName, std::string_view source, CoreString& error);
