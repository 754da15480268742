/*
 * Decides whether an input is shown by running its condition text through three stages. ToPostfix
 * pulls tokens from NextToken and reorders them, and Evaluate reduces the result to one value,
 * which TokenAsBool turns into the answer. Input references travel through the token queue as
 * pointers into the input list and are read only during evaluation, so that list must stay
 * unchanged from tokenizing to the end of Evaluate. InputsVisible runs the stages in this order
 * for a named input.
 */
#include "graphics/generated/input_condition.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log/report.h"

namespace InputCondition {

namespace {

// Precedence by operator code; the groups never pop.
constexpr int32_t Precedence[17] = {1, 2, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 7, 7, 7, 0, 0};

void Warn(const std::string& message) { ReportAt(message.c_str(), ReportMode::Warning); }
void Fail(const std::string& message) { ReportAt(message.c_str(), ReportMode::Error); }

ConditionToken OperatorToken(int32_t code)
{
    ConditionToken token;
    token.kind = ConditionToken::Operator;
    token.code = code;
    return token;
}

ConditionToken BooleanToken(bool value)
{
    ConditionToken token;
    token.kind = ConditionToken::Boolean;
    token.value.boolean = value ? 1 : 0;
    return token;
}

ConditionToken NumberToken(float value)
{
    ConditionToken token;
    token.kind = ConditionToken::Number;
    token.value.number = value;
    return token;
}

// The cast matters for bytes above 127: where char is signed they would be negative, and passing
// such a value to the character functions is undefined.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A decimal number at position: digits, an optional fraction, an optional exponent; the
// characters it took, 0 when none.
size_t NumberLength(std::string_view text, size_t position)
{
    size_t at = position;
    size_t digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
        ++digits;
    }
    // The digits may stand on either side of the point, so "7." and ".5" are both numbers, while a
    // lone "." has no digits and gives 0.
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
            ++at;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    // The exponent is taken only if it has digits of its own. In "2e+" the length stays 1, and the
    // rest is left for the next token.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        size_t exponentDigits = 0;
        while (exponent < text.size() && std::isdigit(static_cast<unsigned char>(text[exponent])) != 0) {
            ++exponent;
            ++exponentDigits;
        }
        if (exponentDigits != 0)
            at = exponent;
    }
    return at - position;
}

struct TwoCharacterOperator {
    const char* text;
    int32_t code;
};
// NextToken tries these before the single characters; otherwise ">=" would be read as ">" followed
// by a "=" that means nothing alone.
constexpr TwoCharacterOperator TwoCharacterOperators[] = {{"||", Or},           {"&&", And},
                                                          {"==", Equal},        {"!=", NotEqual},
                                                          {">=", GreaterEqual}, {"<=", LessEqual}};

// Round and square brackets share their codes, so either kind can close the other. The result for
// no operator is -1 because 0 is already the code of Or.
int32_t SingleCharacterOperator(char c)
{
    switch (c) {
    case '!': return Not;
    case '(':
    case '[': return Open;
    case ')':
    case ']': return Close;
    case '*': return Multiply;
    case '/': return Divide;
    case '<': return Less;
    case '>': return Greater;
    default: return -1;
    }
}

// An input reference as the value it stands for.
ConditionToken ValueOf(const ConditionToken& token)
{
    if (token.kind != ConditionToken::Input)
        return token;
    const GeneratorInput& input = *token.value.input;
    // A boolean widget is judged by its first component, whatever selector was written.
    if (input.widgetKind == InputWidget::Boolean)
        return BooleanToken(input.value.components[0] != 0.0f);
    // Undoes the offset set by NextToken: code 19 gives 19 - 17 = 2, the z component. The mask
    // keeps the index within 0 to 3.
    return NumberToken(input.value.components[(token.code - ComponentX) & 3]);
}

}  // namespace

// The tests run in a fixed order: sign, number, two-character operator, single character,
// identifier. A false return has two meanings, so the caller has to look at error to tell a
// failure from the end of the text.
bool NextToken(ConditionToken& token, std::string_view text, const GeneratorInputList& inputs, size_t& position,
               bool& error)
{
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])) != 0)
        ++position;
    if (position >= text.size())
        return false;
    const char c = text[position];
    // Signs are never made part of a number. "3-2" thus gives 3, Subtract, 2 rather than 3 and -2,
    // and ToPostfix decides from the previous token whether a sign is unary.
    if (c == '+' || c == '-') {
        token = OperatorToken(c == '+' ? Add : Subtract);
        ++position;
        return true;
    }
    if (const size_t length = NumberLength(text, position); length != 0) {
        // strtof needs a terminated string, which a view does not promise. Copying just the
        // measured characters also stops it from accepting more than NumberLength did: of "0x10"
        // it sees only "0".
        const std::string digits(text.substr(position, length));
        token = NumberToken(std::strtof(digits.c_str(), nullptr));
        position += length;
        return true;
    }
    for (const TwoCharacterOperator& candidate : TwoCharacterOperators) {
        if (text.substr(position, 2) == candidate.text) {
            token = OperatorToken(candidate.code);
            position += 2;
            return true;
        }
    }
    if (const int32_t code = SingleCharacterOperator(c); code >= 0) {
        token = OperatorToken(code);
        ++position;
        return true;
    }
    if (IsIdentifierStart(c)) {
        size_t end = position + 1;
        // An identifier is cut at 1023 characters; what follows starts the next token.
        while (end < text.size() && end - position < 1023 && IsIdentifierPart(text[end]))
            ++end;
        const std::string_view identifier = text.substr(position, end - position);
        position = end;
        // The keywords are tested before the inputs, so an input named "true" cannot be referred
        // to in a condition.
        if (identifier == "true" || identifier == "false") {
            token = BooleanToken(identifier == "true");
            return true;
        }
        const std::string name(identifier);
        const GeneratorInput* input = nullptr;
        for (const GeneratorInput& candidate : inputs) {
            if (candidate.name == name.c_str()) {
                input = &candidate;
                break;
            }
        }
        if (input == nullptr) {
            token = BooleanToken(true);
            return true;
        }
        int32_t component = 0;
        if (position + 1 < text.size() && text[position] == '.') {
            const char* selectors = "xyzw";
            // strchr also finds the terminating zero when asked for a zero character, so *found is
            // tested to keep that from counting as a fifth component.
            if (const char* found = std::strchr(selectors, text[position + 1]); found != nullptr && *found != 0) {
                component = int32_t(found - selectors);
                position += 2;
            }
        }
        const int32_t count = InputValueType::ComponentCount(input->valueType);
        // Component 0 passes for every value type, since it is also what a reference without a
        // selector means. With two components, ".y" (1) is accepted and ".z" (2) is refused.
        if (component > 0 && component >= count) {
            Fail(std::string("The component ") + "xyzw"[component] + " of the input \"" + name +
                 "\" does not exist");
            error = true;
            return false;
        }
        token.kind = ConditionToken::Input;
        token.code = ComponentX + component;
        token.value.input = input;
        return true;
    }
    Fail("An input condition cannot be read from \"" + std::string(text.substr(position)) + "\"");
    error = true;
    return false;
}

// Operands go straight to the output, while operators wait on the stack until one that binds no
// tighter, a closing group or the end releases them. "1 + 2 * 3" becomes 1 2 3 * +, and "(1 + 2) *
// 3" becomes 1 2 + 3 *.
ConditionTokens ToPostfix(std::string_view text, const GeneratorInputList& inputs)
{
    ConditionTokens output;
    ConditionTokens stack;
    // Starting as if a group had just been opened makes a leading sign unary.
    ConditionToken previous = OperatorToken(Open);
    size_t position = 0;
    bool error = false;
    ConditionToken token;
    while (NextToken(token, text, inputs, position, error)) {
        if (token.kind == ConditionToken::Operator) {
            // Open is the highest code that makes a following sign unary; Close lies above it
            // because a finished group is an operand. In "(a) - b" the minus therefore stays
            // Subtract, while in "a * -b" it becomes Negate.
            if ((token.code == Subtract || token.code == Add) && previous.kind == ConditionToken::Operator &&
                previous.code <= Open)
                token.code = token.code == Subtract ? Negate : Identity;
            if (token.code == Open) {
                stack.push_back(token);
            } else if (token.code == Close) {
                // Everything inside the group is released before the Open mark itself is dropped,
                // so the group is complete in the output before any operator outside it.
                while (!stack.empty() && stack.back().code != Open) {
                    output.push_back(stack.back());
                    stack.pop_back();
                }
                if (stack.empty()) {
                    Fail("An input condition closes a group it never opened: \"" + std::string(text) + "\"");
                    return output;
                }
                stack.pop_back();
            } else {
                // Popping on equal precedence groups binary operators from the left: "8 - 3 - 2"
                // becomes 8 3 - 2 -, which is 3. With a strict comparison it would become 8 3 2 -
                // -, which is 7. An Open mark ends the popping, so operators outside a group wait
                // for it to finish.
                while (!stack.empty() && stack.back().code != Open &&
                       Precedence[stack.back().code] >= Precedence[token.code]) {
                    output.push_back(stack.back());
                    stack.pop_back();
                }
                stack.push_back(token);
            }
        } else {
            output.push_back(token);
        }
        previous = token;
    }
    if (error)
        return output;
    while (!stack.empty()) {
        output.push_back(stack.back());
        stack.pop_back();
    }
    return output;
}

// Evaluate replaces input references by values before they get here, so the warnings concern
// tokens passed in directly. A number is true unless it equals zero, which makes NaN true and
// negative zero false.
bool TokenAsBool(const ConditionToken& token)
{
    switch (token.kind) {
    case ConditionToken::Boolean: return token.value.boolean != 0;
    case ConditionToken::Number: return token.value.number != 0.0f;
    case ConditionToken::Input: Warn("An input reference is used as a truth value"); return true;
    case ConditionToken::Operator: Warn("An operator is used as a truth value"); return true;
    default: Warn("A token of an unknown kind is used as a truth value"); return true;
    }
}

float TokenAsNumber(const ConditionToken& token)
{
    switch (token.kind) {
    case ConditionToken::Boolean: return token.value.boolean != 0 ? TrueNumber : 0.0f;
    case ConditionToken::Number: return token.value.number;
    case ConditionToken::Input: Warn("An input reference is used as a number"); return TrueNumber;
    case ConditionToken::Operator: Warn("An operator is used as a number"); return TrueNumber;
    default: Warn("A token of an unknown kind is used as a number"); return TrueNumber;
    }
}

// Keeps a stack of Boolean and Number tokens: operands are pushed, and each operator replaces its
// operands with one result. A well-formed condition ends with exactly one value. An empty queue,
// as from a text of spaces, counts as true.
bool Evaluate(const ConditionTokens& postfix)
{
    if (postfix.empty())
        return true;
    ConditionTokens values;
    for (const ConditionToken& token : postfix) {
        if (token.kind != ConditionToken::Operator) {
            values.push_back(ValueOf(token));
            continue;
        }
        const int32_t code = token.code;
        if (code > Not) {
            Fail("An input condition holds an operator it cannot evaluate");
            continue;
        }
        // The codes from Negate to Not are the unary ones and take a single operand, so this range
        // has to be handled before the check for two values.
        if (code >= Negate) {
            if (values.empty()) {
                Fail("An input condition's unary operator has no operand");
                return true;
            }
            const ConditionToken operand = values.back();
            values.pop_back();
            if (code == Not) {
                values.push_back(BooleanToken(!TokenAsBool(operand)));
            } else {
                // Identity also comes through here, so a plus sign is not without effect: it turns
                // a boolean into the number 0 or 1.
                float number = TokenAsNumber(operand);
                if (code == Negate) {
                    uint32_t bits = 0;
                    std::memcpy(&bits, &number, 4);
                    // Flipping the sign bit negates every value, including zero, whose negative
                    // still compares equal to 0.
                    bits ^= 0x80000000u;
                    std::memcpy(&number, &bits, 4);
                }
                values.push_back(NumberToken(number));
            }
            continue;
        }
        if (values.size() < 2) {
            Fail("An input condition's operator lacks an operand");
            return true;
        }
        // The right operand was pushed last and comes off first. Swapping the two would turn 8 3 -
        // from 5 into -5, and would reverse the ordering comparisons and the division.
        const ConditionToken right = values.back();
        values.pop_back();
        const ConditionToken left = values.back();
        values.pop_back();
        switch (code) {
        case Or: values.push_back(BooleanToken(TokenAsBool(left) || TokenAsBool(right))); break;
        case And: values.push_back(BooleanToken(TokenAsBool(left) && TokenAsBool(right))); break;
        // Comparisons are made on numbers, even between booleans. "true == 1" holds, but "true ==
        // 2" does not, although 2 counts as true on its own. Floats are compared exactly, without
        // a tolerance.
        case Equal: values.push_back(BooleanToken(TokenAsNumber(left) == TokenAsNumber(right))); break;
        case NotEqual: values.push_back(BooleanToken(TokenAsNumber(left) != TokenAsNumber(right))); break;
        case Greater: values.push_back(BooleanToken(TokenAsNumber(left) > TokenAsNumber(right))); break;
        case GreaterEqual: values.push_back(BooleanToken(TokenAsNumber(left) >= TokenAsNumber(right))); break;
        case Less: values.push_back(BooleanToken(TokenAsNumber(left) < TokenAsNumber(right))); break;
        case LessEqual: values.push_back(BooleanToken(TokenAsNumber(left) <= TokenAsNumber(right))); break;
        case Add: values.push_back(NumberToken(TokenAsNumber(left) + TokenAsNumber(right))); break;
        case Subtract: values.push_back(NumberToken(TokenAsNumber(left) - TokenAsNumber(right))); break;
        case Multiply: values.push_back(NumberToken(TokenAsNumber(left) * TokenAsNumber(right))); break;
        // Divide is what remains of the operators that ToPostfix produces. A zero divisor is not
        // trapped: 1 / 0 gives infinity and 0 / 0 gives NaN, and both count as true.
        default: values.push_back(NumberToken(TokenAsNumber(left) / TokenAsNumber(right))); break;
        }
    }
    // Operands with no operator between them end up here: "1 2" leaves two values.
    if (values.size() != 1) {
        Fail("An input condition leaves " + std::to_string(values.size()) + " values instead of one");
        return true;
    }
    return TokenAsBool(values.back());
}

bool InputsVisible(const GeneratorInputList& inputs, const char* materialName, const char* name)
{
    const GeneratorInput* input = nullptr;
    for (const GeneratorInput& candidate : inputs) {
        if (candidate.name == name) {
            input = &candidate;
            break;
        }
    }
    if (input == nullptr) {
        Warn(std::string("The generated material \"") + materialName + "\" has no input \"" + name + "\"");
        return true;
    }
    // An input without a condition is shown without any parsing.
    if (input->condition.empty())
        return true;
    return Evaluate(ToPostfix(std::string_view(input->condition.data(), input->condition.size()), inputs));
}

}  // namespace InputCondition
