/*
 * Serves a user stream from the sound's own callbacks, turning a missing callback or any refusal
 * into NotReady, on which the feed drops nothing and, for a read, asks again shortly.
 */
#include "platform/audio/stream_reader.h"

#include "platform/audio/audio_sound.h"

namespace AudioEngine {

int32_t UserStreamReader::Read(uint8_t* destination, uint32_t size, uint32_t* got)
{
    *got = 0;
    if (sound->pcmRead == nullptr || sound->pcmRead(sound, destination, size) != Result::Ok)
        return Result::NotReady;
    *got = size;
    return Result::Ok;
}

int32_t UserStreamReader::Seek(int32_t subSound, uint32_t position, uint32_t unit)
{
    if (sound->pcmSetPosition == nullptr || sound->pcmSetPosition(sound, subSound, position, unit) != Result::Ok)
        return Result::NotReady;
    return Result::Ok;
}

}  // namespace AudioEngine
