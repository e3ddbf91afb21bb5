// Another program on the clipboard: puts its first argument there as text,
// or, with --image, a 3×2 image, and exits.
#include <string>

#include "platform/windows/windows_clipboard.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  auto clipboard = velutrin::platform::windows::WindowsClipboard::create();
  if (!clipboard) return 3;
  const std::wstring argument = argv[1];
  if (argument == L"--image") {
    velutrin::platform::RgbaImage image{3, 2, std::vector<std::uint8_t>(24, 200)};
    return (*clipboard)->write_image(image) ? 0 : 4;
  }
  return (*clipboard)->write_text(std::u16string(argument.begin(), argument.end())) ? 0 : 4;
}
