#pragma once

#include <memory>

#include "resources/colour/colour_table.h"

namespace kvui {
class AppContext;
class BitmapsEditor;
class ColorWindow;
class RomEditor;
}  // namespace kvui

namespace kvapp {

class MainWindow;

// The editor windows of the program: created once when it starts, plugged
// into the main window's menus, and kept until it ends. Also owns the colour
// table, which lives as long as the program.
class EditorWindows {
 public:
  EditorWindows(MainWindow& window, kvui::AppContext& context);
  ~EditorWindows();
  EditorWindows(const EditorWindows&) = delete;
  EditorWindows& operator=(const EditorWindows&) = delete;

  kv::ColourTable& colours() { return colours_; }
  kvui::RomEditor& romEditor() { return *rom_; }
  kvui::ColorWindow& colorWindow() { return *color_; }
  kvui::BitmapsEditor& bitmapsEditor() { return *bitmaps_; }

 private:
  kv::ColourTable colours_;
  std::unique_ptr<kvui::RomEditor> rom_;
  std::unique_ptr<kvui::ColorWindow> color_;
  std::unique_ptr<kvui::BitmapsEditor> bitmaps_;
};

}  // namespace kvapp
