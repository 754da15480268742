#include "core/services/platform_text_service.h"

namespace PlatformText {

namespace {

std::string& HeldText()
{
    static std::string text;
    return text;
}

std::string DefaultGetText() { return HeldText(); }
void DefaultSetText(std::string_view utf8) { HeldText().assign(utf8.data(), utf8.size()); }
uint32_t DefaultRateQuery() { return DefaultRate; }

PlatformTextService installed;

}  // namespace

PlatformTextService Get()
{
    PlatformTextService service = installed;
    if (service.getText == nullptr)
        service.getText = &DefaultGetText;
    if (service.setText == nullptr)
        service.setText = &DefaultSetText;
    if (service.rate == nullptr)
        service.rate = &DefaultRateQuery;
    return service;
}

void Install(const PlatformTextService& service) { installed = service; }

void Reset()
{
    installed = PlatformTextService();
    HeldText().clear();
}

}  // namespace PlatformText
