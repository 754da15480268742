#pragma once
// Internal to the layer: fills a sound's samples from where its creation names them. Files go
// through libsndfile's virtual I/O over one byte source (memory, a creation record's file
// callbacks, the system's file callbacks, or a C library file: byte_source.h), limited to the
// window of the record's offset and length; raw sounds take the bytes as they stand; user
// sounds that are not streams are read whole through their read callback. Streams (user
// streams, and files opened as streams, of which only the header is read here) get the stream
// thread that reads them ahead of the mix (stream_feed.h).

#include <cstdint>

#include "platform/audio/audio_sound.h"

namespace AudioEngine {

struct SoundSource {
    const char* name = nullptr;  // a path, or the bytes of an in-memory file
    SoundCreateInfo info;
    // The system's file callbacks (null when it has none).
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

struct SoundDecoder {
    // Fills sound (mode already set) from source; a layer result. Runs on the creating thread or
    // on the sound's opener thread, before any voice reads the sound.
    static int32_t Decode(Sound& sound, const SoundSource& source);
};

}  // namespace AudioEngine
