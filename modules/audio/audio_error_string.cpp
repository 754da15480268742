/*
 * Turns the audio layer's integer result codes into text and reports calls that failed. The table
 * is indexed directly by the code, so an entry's position is its meaning. AudioErrorString checks
 * the range and returns the entry, and AudioCheckResult puts that text into one error message when
 * a result is not 0. The result comes back unchanged, so a caller can have a failure reported and
 * still branch on it. Nothing is remembered between calls, so a call that keeps failing is
 * reported each time.
 */
#include "modules/audio/audio_error_string.h"

#include <iterator>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"

namespace {

// One text per code, 0 to 95.
constexpr const char* CodeTexts[] = {
    "No errors.",                                                       // 0
    "A command was issued that does not apply to this object or output.",  // 1
    "The channel is in use by a priority channel.",                    // 2
    "The output does not support the requested configuration.",        // 3
    "The layer has no channels left to play on.",                      // 4
    "The sample format is not supported.",                             // 5
    "A buffer could not be allocated for the DSP.",                    // 6
    "A connection of units would create a loop.",                      // 7
    "The unit is already connected.",                                  // 8
    "The unit has been released.",                                     // 9
    "No channel could be allocated for the sound.",                     // 10
    "The unit type is not known.",                                     // 11
    "The file format is not supported.",                               // 12
    "The file is of a supported format but its data is damaged.",      // 13
    "The file version is not supported.",                              // 14
    "The codec ran out of data.",                                      // 15
    "The data is encrypted.",                                          // 16
    "The stream has already been read to its end.",                    // 17
    "The stream is busy.",                                             // 18
    "A file could not be read, sought or closed.",                     // 19
    "The file could not be sought to that position.",                  // 20
    "The file could not be opened: access was refused.",               // 21
    "The end of the file was reached while reading.",                  // 22
    "The file was not found.",                                         // 23
    "The file name is too long.",                                      // 24
    "The file is not of the type it was suggested to be.",             // 25
    "A network connection could not be made.",                         // 26
    "A network name could not be resolved.",                           // 27
    "A network request failed.",                                       // 28
    "The network timed out.",                                          // 29
    "The network address is not valid.",                               // 30
    "A network socket error occurred.",                                // 31
    "The proxy refused the request.",                                  // 32
    "A file callback was given a null handle.",                        // 33
    "The object is being initialised.",                                // 34
    "The object was not initialised.",                                 // 35
    "A unit, channel or group handle is not valid.",                   // 36
    "A parameter was refused by the layer or the output.",             // 37
    "The operation needs a system that has not been initialised.",     // 38
    "The system has not been initialised.",                            // 39
    "The call must come before the system is initialised.",            // 40
    "The requested item was not found.",                               // 41
    "The internal state is inconsistent.",                             // 42
    "Not enough memory or resources.",                                 // 43
    "The requested memory could not be allocated from the pool.",      // 44
    "The sound is not ready.",                                         // 45
    "The sound needs more memory to be played.",                       // 46
    "No real channel is free.",                                        // 47
    "The sound has no 3D settings.",                                   // 48
    "The object is not a channel group.",                              // 49
    "The object is not a sound.",                                      // 50
    "The object is not a unit.",                                       // 51
    "The feature is not supported by this output.",                    // 52
    "The output could not allocate a hardware buffer.",                // 53
    "The sound or its data is not ready yet.",                         // 54
    "The output format is not supported.",                             // 55
    "The output driver call failed.",                                  // 56
    "The output driver is not available.",                             // 57
    "The output device lost its buffers.",                             // 58
    "The output failed to initialise.",                                // 59
    "The chosen output driver failed to start.",                       // 60
    "The output does not support this speaker mode.",                  // 61
    "The output's mixer thread could not start.",                      // 62
    "A plugin could not be loaded.",                                   // 63
    "A plugin is missing.",                                            // 64
    "A plugin's resource is missing.",                                 // 65
    "The plugin version is not supported.",                            // 66
    "The record driver could not start.",                              // 67
    "The reverb instance is not valid.",                               // 68
    "A subsound is in use elsewhere.",                                 // 69
    "A subsound cannot be added to this sound.",                       // 70
    "The subsound was already added.",                                 // 71
    "The tag was not found.",                                          // 72
    "Too many channels were requested.",                               // 73
    "The operation is not implemented.",                               // 74
    "The system has not been created.",                                // 75
    "The operation is not supported.",                                 // 76
    "The layer's version does not match.",                             // 77
    "The event was not found.",                                        // 78
    "The frame update refused to run after a configuration change.",   // 79
    "A unit's plugin callback failed, or the diagnostic level was refused.",  // 80
    "The reverb channel property is not valid.",                       // 81
    "The event's instance is not valid.",                              // 82
    "The event was stolen.",                                           // 83
    "The event's music data is not valid.",                            // 84
    "The music segment is not valid.",                                 // 85
    "The music has no callback.",                                      // 86
    "The music could not be found.",                                   // 87
    "The music entity could not be found.",                            // 88
    "The request was queued too long.",                                // 89
    "A semaphore could not be made.",                                  // 90
    "A thread could not be made.",                                     // 91
    "The operation cannot run on this thread.",                        // 92
    "The sound is being read and cannot be released.",                 // 93
    "The graph is being mixed and cannot change.",                     // 94
    "The unit's input and output channel counts do not match.",        // 95
};
// The numbers beside the entries are only comments, so this is what ties the table to the code
// range at compile time. A forgotten comma, for instance, joins two neighbouring literals into one
// and leaves 95 entries, which stops the build here. Only the count is tested: two entries in
// swapped places still compile and would give the wrong text for both codes, so a new text has to
// go in at the index of its code.
static_assert(std::size(CodeTexts) == 96, "one text for each code from 0 to 95");

// Negative codes and codes past the table share this text, so it does not tell one from another;
// the message built in AudioCheckResult prints the number as well.
constexpr const char* UnknownCodeText = "An error code the audio engine does not know.";

}  // namespace

// The result is never null and points to a string literal, so it stays valid for the whole run and
// must not be freed. Only constant data is read, so calls from several threads need no lock.
const char* AudioErrorString(int32_t code)
{
    // Both ends are tested because the code is signed and is used as an index right after. The
    // cast keeps the comparison between signed values and loses nothing, the size being fixed at
    // 96. So 95 passes and picks the last entry, while 96 and -1 both take the unknown text.
    if (code < 0 || code >= static_cast<int32_t>(std::size(CodeTexts)))
        return UnknownCodeText;
    return CodeTexts[code];
}

// Through AUDIO_CHECK the call is evaluated once, as the first argument, before this function
// runs; its source text arrives in call, and file and line are those of the place where the macro
// stands. Both strings are formatted with %s, so neither may be null.
int32_t AudioCheckResult(int32_t result, const char* file, int32_t line, const char* call)
{
    // Success leaves before any text is looked up or formatted, so a checked call that succeeds
    // costs one comparison and builds no string.
    if (result == 0)
        return result;
    const CoreString message = FormatString("%s(%d) : audio error %d in %s: %s", file, line, result, call,
                                            AudioErrorString(result));
    // The pointer from c_str() belongs to message, which therefore has to stay a named local that
    // lives across this call. The file and line are passed again as values of their own beside the
    // formatted text.
    Report(message.c_str(), 0, file, line, ReportMode::Error, 0, 0, 0);
    // Reporting does not undo or retry anything. The caller carries on with the failed result and
    // must test it before relying on what the call was meant to produce.
    return result;
}
