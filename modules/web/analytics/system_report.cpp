#include "modules/web/analytics/system_report.h"

#include <cinttypes>
#include <cstdio>

#include "core/hash/spooky_hash.h"
#include "core/memory/labelled_new.h"
#include "core/services/preferences.h"
#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/priority_init_table.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_memory.h"
#include "modules/web/analytics/analytics_session_tracker.h"
#include "modules/web/analytics/system_report_values.h"
#include "modules/web/analytics/url_encode_form.h"
#include "modules/web/web_request.h"
#include "modules/web/web_request_headers.h"

namespace {

// Late in the table: the holder needs nothing but the callback lists.
constexpr int32_t HolderInitOrder = 300;

SystemReportHolder*& HolderSlot()
{
    static SystemReportHolder* holder = nullptr;
    return holder;
}

void AppendEncoded(CoreString& body, const char* key, const CoreString& value)
{
    body += key;
    body += UrlEncodeForm(value.data(), value.size());
}

void AppendRaw(CoreString& body, const char* key, const CoreString& value)
{
    body += key;
    body += value;
}

void AppendSigned(CoreString& body, const char* key, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, value);
    body += key;
    body += text;
}

void AppendUnsigned(CoreString& body, const char* key, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%" PRIu32, value);
    body += key;
    body += text;
}

void AppendFormatted(CoreString& body, const char* key, const char* format, const CoreString& value)
{
    char text[160];
    std::snprintf(text, sizeof text, format, value.c_str());
    body += key;
    body += text;
}

}  // namespace

void SystemReportHolder::Ensure(void*)
{
    SystemReportHolder*& holder = HolderSlot();
    if (holder != nullptr)
        return;
    holder = NewLabelled<SystemReportHolder>(AnalyticsMemoryLabel);
    GlobalCallbacks::Get().Register<GlobalList::Phase2Done>(&SystemReport::OnPhase2End);
}

void SystemReportHolder::Destroy(void*)
{
    SystemReportHolder*& holder = HolderSlot();
    if (holder == nullptr)
        return;
    GlobalCallbacks::Get().Unregister<GlobalList::Phase2Done>(&SystemReport::OnPhase2End);
    if (holder->request != nullptr)
        holder->request->Release();
    DeleteLabelled(holder, AnalyticsMemoryLabel);
    holder = nullptr;
}

SystemReportHolder* SystemReportHolder::Get() { return HolderSlot(); }

void SystemReportHolder::RegisterInitialisation()
{
    PriorityInitTable::Register(&Ensure, &Destroy, HolderInitOrder, nullptr);
}

CoreString& SystemReport::Address()
{
    static CoreString address;
    return address;
}

void SystemReport::OnPhase2End()
{
    if (SystemReportHolder* holder = SystemReportHolder::Get())
        Send(*holder);
}

CoreString SystemReport::Digest()
{
    namespace Values = SystemReportValues;
    CoreString text(SystemReportName::DigestPrefix);
    text += Values::SystemInfoText1();
    text += Values::SystemInfoText2();
    text += Values::CapsText1();
    text += Values::CapsText2();
    text += Values::CapsText3();
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHash128(text.data(), text.size(), &first, &second);
    char digits[40];
    std::snprintf(digits, sizeof digits, "%016" PRIx64 "%016" PRIx64, first, second);
    return CoreString(digits);
}

CoreString SystemReport::BuildBody()
{
    namespace Values = SystemReportValues;
    const char* const* key = SystemReportName::Keys;
    CoreString body;
    AppendEncoded(body, key[0], Values::SystemInfoText1());
    AppendEncoded(body, key[1], Values::SystemInfoText2());
    AppendEncoded(body, key[2], Values::CapsText1());
    AppendEncoded(body, key[3], Values::CapsText2());
    AppendEncoded(body, key[4], Values::CapsText3());
    AppendEncoded(body, key[5], Values::CapsText4());
    AppendSigned(body, key[6], Values::CapsValueA());
    if (Values::HasRealDevice())
        AppendSigned(body, key[7], Values::RendererKind());
    AppendUnsigned(body, key[8], Values::CapsFeatureMaskA());
    AppendUnsigned(body, key[9], Values::CapsFeatureMaskB());
    AppendUnsigned(body, key[10], Values::CapsFeatureMaskC());
    AppendSigned(body, key[11], Values::SystemInfoNumber1());
    AppendSigned(body, key[12], Values::SystemInfoNumber2());
    AppendSigned(body, key[13], Values::SystemInfoNumber3());
    AppendSigned(body, key[14], Values::CapsValueB());
    AppendEncoded(body, key[15], Values::DesktopModeText());
    AppendSigned(body, key[16], Values::ScreenValue());
    AppendSigned(body, key[17], Values::RuntimePlatformNumber());
    AppendEncoded(body, key[18], Values::SystemEnumName());
    AppendUnsigned(body, key[19], Values::PlatformFeatureMask());
    AppendUnsigned(body, key[20], Values::RuntimeFeatureMask());
    AppendRaw(body, key[21], Digest());
    AppendEncoded(body, key[22], Values::ProjectDisplayText());
    AppendSigned(body, key[23], Values::BuildFlag() ? 1 : 0);
    AppendRaw(body, key[24], Values::EngineVersionText());
    AppendRaw(body, key[25], Values::RuntimeText());
    const CoreString projectId = Values::ProjectIdText();
    if (!projectId.empty())
        AppendRaw(body, key[26], projectId);
    AppendFormatted(body, key[27], SystemReportName::GuidFormat, Values::ProjectGuidText());
    if (AnalyticsManager* manager = AnalyticsManager::Get())
        AppendFormatted(body, key[28], SystemReportName::UserFormat, manager->GetUserId());
    AppendFormatted(body, key[29], SystemReportName::VrNameFormat, Values::VrDeviceText1());
    AppendFormatted(body, key[30], SystemReportName::VrModelFormat, Values::VrDeviceText2());
    return body;
}

bool SystemReport::Send(SystemReportHolder& holder)
{
    if (!CommandLine::IsInteractive() || !AnalyticsSessionTracker::Ping().allowed || Address().empty())
        return false;
    if (Preferences::GetBool(SystemReportName::SentKey, false))
        return false;
    // Set before the post: a report that fails is not attempted again.
    Preferences::SetBool(SystemReportName::SentKey, true);
    const CoreString body = BuildBody();
    WebRequestHeaders headers;
    headers.Set(SystemReportName::ContentTypeHeader, SystemReportName::ContentType);
    WebRequest* request = WebRequest::Create(Address().c_str(), body.data(), static_cast<int64_t>(body.size()),
                                             headers, false, Hash128{}, 0);
    if (holder.request != nullptr)
        holder.request->Release();
    holder.request = request;
    return request != nullptr;
}
