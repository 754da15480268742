#pragma once
// Input conditions: the visibility condition of a generated material's input, an infix
// expression over the material's other inputs, tokenized, turned into postfix order by an
// operator stack and evaluated on a value stack. Every problem is reported and makes the input
// visible.
//
// Written forms: numbers are decimal (digits, an optional fraction, an optional exponent);
// operators || && == != >= <= > < + - * / ! and the groups ( ) [ ]; the keywords true and
// false; identifiers of letters, digits, '_' and '$' (not starting with a digit) naming an
// input, optionally followed by a component selector .x .y .z or .w. An identifier that names
// no input is true. A minus or plus at the start or after an operator or an opening group is
// unary. Precedence, from loosest: || then && then == != then the comparisons, then + -, then
// * /, then the unary operators; operators of one level group from the left.
//
// Threads: main thread.

#include <cstdint>
#include <deque>
#include <string_view>

#include "core/memory/stl_allocator.h"
#include "graphics/generated/generator_input.h"

struct ConditionToken {
    enum Kind : int32_t { Boolean = 0, Number = 1, Input = 2, Operator = 3 };
    int32_t kind = Boolean;
    int32_t code = 0;  // operator code, or 17 + the component of an input reference
    union {
        uint8_t boolean;
        float number;
        const GeneratorInput* input;
    } value{};
};

using ConditionTokens = std::deque<ConditionToken, StlAllocator<ConditionToken, Label77>>;

namespace InputCondition {

// Operator codes.
constexpr int32_t Or = 0, And = 1, Equal = 2, NotEqual = 3, Greater = 4, GreaterEqual = 5, Less = 6,
                  LessEqual = 7, Add = 8, Subtract = 9, Multiply = 10, Divide = 11, Negate = 12, Identity = 13,
                  Not = 14, Open = 15, Close = 16;
constexpr int32_t ComponentX = 17;
// The number a true boolean stands for.
constexpr float TrueNumber = 1.0f;

// One token at position (advanced past it); false at the end of the text or on an error (error
// set, reported).
bool NextToken(ConditionToken& token, std::string_view text, const GeneratorInputList& inputs, size_t& position,
               bool& error);
ConditionTokens ToPostfix(std::string_view text, const GeneratorInputList& inputs);
bool Evaluate(const ConditionTokens& postfix);
bool TokenAsBool(const ConditionToken& token);
float TokenAsNumber(const ConditionToken& token);

// Whether the input named name is visible: its condition evaluated against inputs; true, with a
// warning naming the material, when no input has the name.
bool InputsVisible(const GeneratorInputList& inputs, const char* materialName, const char* name);

}  // namespace InputCondition
