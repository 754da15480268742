#pragma once
// SystemReport: once per installation, at the end of start-up phase 2 (GlobalCallbacks list
// 13) of an interactive run whose project allows usage reporting, posts one form-encoded
// description of the machine, the graphics device and the project to the report address.
// A preference flag, set before the request is made, keeps every later run from sending.
//
// The holder keeps the report's request from its creation in the priority initialisation
// table until the table's clean-up; the response is not examined and a failed post is not
// retried.
//
// Usage reporting is the flag the session tracker's ping reads
// (AnalyticsSessionTracker::Ping().allowed); the address is a setting, empty unless the
// project start-up or a test sets it (no outside host is built in), and nothing is sent or
// stored while it is empty. Main thread.

#include <cstdint>

#include "core/containers/core_string.h"

class WebRequest;

namespace SystemReportName {
// The preference flag that marks the report as attempted.
constexpr const char* SentKey = "analytics_system_report_sent";
// The digest's fixed prefix (28 characters).
constexpr const char* DigestPrefix = "engine-system-report-digest:";
constexpr const char* ContentTypeHeader = "Content-Type";
constexpr const char* ContentType = "application/x-www-form-urlencoded";
// The 31 item keys, in body order; each carries its own separators.
constexpr const char* Keys[31] = {
    "os=",          "&cpu=",         "&gfx_dev=",    "&gfxvendor=",   "&gfx_ver=",        "&gfx_driver=",
    "&gfx_shader=", "&gfx_renderer=", "&gfx_caps_a=", "&gfx_caps_b=",  "&gfx_caps_c=",     "&cpu_count=",
    "&memory_mb=",  "&cpu_mhz=",     "&gfx_max_tex=", "&desktop=",     "&screen=",         "&platform=",
    "&machine_kind=", "&platform_caps=", "&runtime_caps=", "&hash=",   "&project=",        "&debug=",
    "&version=",    "&build_version=", "&project_id=", "&project_guid=", "&user=",         "&vr_device=",
    "&vr_model="};
// The fixed formats of items 28 to 31 (the values go in unchanged).
constexpr const char* GuidFormat = "%.32s";
constexpr const char* UserFormat = "%.64s";
constexpr const char* VrNameFormat = "%.128s";
constexpr const char* VrModelFormat = "%.128s";
}  // namespace SystemReportName

// The slot that holds the report's request.
struct SystemReportHolder {
    WebRequest* request = nullptr;

    // The priority-table pair: Ensure makes the holder (and listens on list 13) when there is
    // none; Destroy stops listening, releases the request and frees the holder.
    static void Ensure(void* unused);
    static void Destroy(void* unused);
    // The holder, or null outside Ensure .. Destroy.
    static SystemReportHolder* Get();
    // Registers Ensure and Destroy in the priority initialisation table.
    static void RegisterInitialisation();
};

namespace SystemReport {

// The report address (a setting of the build; empty: no report).
CoreString& Address();

// List 13's listener.
void OnPhase2End();
// Posts the report through the holder's slot when this run should (see above); answers
// whether a request was made.
bool Send(SystemReportHolder& holder);
// The body of the report, from the value getters.
CoreString BuildBody();
// The 32 hexadecimal digits of the digest of the system and device texts.
CoreString Digest();

}  // namespace SystemReport
