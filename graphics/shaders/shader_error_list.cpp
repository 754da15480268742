/*
 * Orders error records key by key, the order by which the set sorts them and drops repeats.
 */
#include "graphics/shaders/shader_error_list.h"

// secondText and extra are not compared: of two records that differ only there, the set keeps the
// one inserted first.
bool ShaderError::operator<(const ShaderError& other) const
{
    if (flag != other.flag)
        return flag < other.flag;
    if (thirdText != other.thirdText)
        return thirdText < other.thirdText;
    if (secondNumber != other.secondNumber)
        return secondNumber < other.secondNumber;
    if (firstNumber != other.firstNumber)
        return firstNumber < other.firstNumber;
    return message < other.message;
}

void ShaderErrorList::AddError(const CoreString& message, int32_t number, uint8_t flag)
{
    ShaderError error;
    error.message = message;
    error.secondNumber = number;
    error.flag = flag;
    errors.insert(error);
}
