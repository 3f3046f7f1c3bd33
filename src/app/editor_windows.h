#pragma once

#include <memory>

#include "resources/colour/colour_table.h"

namespace kvui {
class AppContext;
class BitmapsEditor;
class BitrateEditor;
class ColorWindow;
class FontsEditor;
class LightMeterEditor;
class PaletteSearchWindow;
class RomEditor;
class StringsEditor;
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
  kvui::StringsEditor& stringsEditor() { return *strings_; }
  kvui::ColorWindow& colorWindow() { return *color_; }
  kvui::FontsEditor& fontsEditor() { return *fonts_; }
  kvui::LightMeterEditor& lightMeterEditor() { return *lightMeter_; }
  kvui::BitrateEditor& bitrateEditor() { return *bitrate_; }
  kvui::PaletteSearchWindow& paletteSearch() { return *palette_; }
  kvui::BitmapsEditor& bitmapsEditor() { return *bitmaps_; }

 private:
  kv::ColourTable colours_;
  std::unique_ptr<kvui::RomEditor> rom_;
  std::unique_ptr<kvui::StringsEditor> strings_;
  std::unique_ptr<kvui::ColorWindow> color_;
  std::unique_ptr<kvui::FontsEditor> fonts_;
  std::unique_ptr<kvui::LightMeterEditor> lightMeter_;
  std::unique_ptr<kvui::BitrateEditor> bitrate_;
  std::unique_ptr<kvui::PaletteSearchWindow> palette_;
  std::unique_ptr<kvui::BitmapsEditor> bitmaps_;
};

}  // namespace kvapp
