// Reads addresses, one a line, and prints for each and both clean-up modes
// "mode<TAB>address<TAB>cleaned" ("-" for no change), for the comparison
// with the reference implementation of the URL Standard.
#include <iostream>
#include <string>

#include "clipboard_manager/url_cleanup.h"

int main() {
  using velutrin::clipboard_manager::clean_clipboard_url;
  using velutrin::clipboard_manager::UrlCleanupSwitches;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    for (const bool trim : {false, true}) {
      const auto cleaned = clean_clipboard_url(line, UrlCleanupSwitches{.trim_query = trim, .utm_cleanup = !trim});
      std::cout << (trim ? "trim" : "utm") << '\t' << line << '\t' << cleaned.value_or("-") << '\n';
    }
  }
  return 0;
}
