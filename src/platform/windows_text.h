// Within the Windows side of the platform layer: UTF-8 to UTF-16 and back at
// the edge of the system's calls, and its errors as errno values.
#pragma once

#include <string>

namespace chemins::platform::windows {

std::wstring widened(const std::string& text);
std::string narrowed(const wchar_t* wide);

// errno set from the system's last error; always false, for `return`.
bool failedWithLastError();

}  // namespace chemins::platform::windows
