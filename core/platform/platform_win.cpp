#include "core/platform/platform.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {
std::string to_utf8(const std::wstring& w)
{
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}
}  // namespace

std::string executable_dir()
{
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    buf.resize(n);
    const auto slash = buf.find_last_of(L"\\/");
    return to_utf8(slash == std::wstring::npos ? buf : buf.substr(0, slash));
}

}  // namespace platform
