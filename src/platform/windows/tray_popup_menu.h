// The tray menu data as a Win32 popup menu whose entries carry their
// pictures as 32-bit premultiplied bitmaps. The menu and its bitmaps go
// together: a bitmap must outlive every menu that shows it.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/tray.h"

namespace velutrin::platform::windows {

// A top-down 32-bit DIB of the image with each colour multiplied by its
// alpha, the form menus blend; null for an empty or malformed image.
[[nodiscard]] HBITMAP premultiplied_bitmap(const TrayImage& image);

class TrayPopupMenu {
 public:
  // Entry i of the menu data gets the command id i + 1; 0 means "nothing
  // chosen" to TrackPopupMenu.
  explicit TrayPopupMenu(const TrayMenu& menu);
  ~TrayPopupMenu();
  TrayPopupMenu(const TrayPopupMenu&) = delete;
  TrayPopupMenu& operator=(const TrayPopupMenu&) = delete;

  [[nodiscard]] HMENU handle() const { return menu_; }

 private:
  HMENU menu_{nullptr};
  std::vector<HBITMAP> bitmaps_;  // one per icon of the menu data
};

}  // namespace velutrin::platform::windows
