#pragma once
// The scalar converters of script fields: booleans, chars, the signed and unsigned integers of
// 8 to 64 bits, floats and doubles (element type codes 2 to 13), and enums through their
// underlying type. A scalar field is stored exactly as a native field of the same width and
// signedness: a boolean as an unsigned byte (meta flag 0x100 on the command), a char as an
// unsigned 16-bit value (0x2000000); 1- and 2-byte values are followed by alignment to 4 in
// the stream and in the field tree.
//
// The value is read and written in the managed object's memory, at the host's value address
// (scripting/script_field_command.h); the converters report nothing. By name, a field the
// stored tree lacks keeps its value and one stored with another type is converted when a
// conversion routine exists, else left alone.
//
// One converter per transfer kind and code: ScalarFieldTree, ScalarWrite, ScalarRead,
// ScalarReadSwapped and ScalarReadByName; the remap kind has none (a scalar holds no
// reference). Arrays of scalars have their own element converters (script_convert_array.h).
//
// Runs. In the stream write and the two stream reads, consecutive plain scalar fields (codes 2 to 13 by their own
// type; enums are not among them) are also served by one run command placed before them,
// which owns them as a nested command owns its class's commands. From a 4-aligned stream
// position the run's layout is fixed (each field takes its width rounded up to 4, the rest
// zero padding), so the run command copies or swaps field after field straight between the
// object and the locked block and moves the cursor once per block; a field that would leave
// the block, and every field from an unaligned position or a failed reader on, go through
// the fields' own commands. Either way the bytes written or consumed and the values stored
// are those of the fields' own commands.

#include <cstdint>

#include "scripting/script_field_converters.h"

namespace ScriptScalarConverters {
constexpr int32_t FirstCode = 2;   // boolean
constexpr int32_t LastCode = 13;   // double

// The converters of one element type code; every kind null outside 2 to 13.
ScriptFieldConverterSet Field(int32_t code);
// Registers Field(code) for codes 2 to 13 (with no element converters: those are the array
// family's, which sets them with its own registration after this one).
void Register();

// The stream width (1, 2, 4 or 8) of a command whose converter is this family's stream write
// or read of the kind for a plain scalar field; 0 for any other command or kind.
uint32_t RunFieldWidth(const ScriptFieldCommand& command, ScriptTransferKind kind);
// The run command of the fieldCount commands after it, for the stream write and read kinds; a
// command without converter for other kinds. It is no field: its info is empty.
ScriptFieldCommand RunCommand(ScriptTransferKind kind, uint32_t fieldCount);
}  // namespace ScriptScalarConverters
