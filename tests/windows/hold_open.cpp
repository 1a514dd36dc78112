// chemins-hold-open FILE: holds FILE open as an editor or a spreadsheet does
// on Windows, sharing it with no one, says "ouvert" once it holds it, and
// lets it go when its standard input ends. The tests start it beside a tool
// that must then refuse to replace the file, and lose nothing.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = chemins::platform::programArguments(argc, argv);
  if (arguments.size() != 1) {
    std::fputs("usage : chemins-hold-open FICHIER\n", stderr);
    return 2;
  }
  const std::string& path = arguments[0];
  std::wstring wide(path.size(), L'\0');
  wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(
      CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), static_cast<int>(wide.size()))));
  const HANDLE file =
      ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "chemins-hold-open : %s : erreur %lu\n", path.c_str(), ::GetLastError());
    return 1;
  }
  std::puts("ouvert");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  ::CloseHandle(file);
  return 0;
}
