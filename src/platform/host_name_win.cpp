/*
 * Asks Windows for the DNS host name and returns it as UTF-8.
 */
#include "platform/host_name.h"

#include "platform/wide_text_win.h"

#include <windows.h>

namespace vexor {

std::string HostName() {
    wchar_t host[256] = {};
    DWORD size = static_cast<DWORD>(std::size(host));
    if (!GetComputerNameExW(ComputerNameDnsHostname, host, &size)) return {};
    // On success `size` excludes the terminating null.
    return Utf8OfWide(std::wstring(host, size));
}

}  // namespace vexor
