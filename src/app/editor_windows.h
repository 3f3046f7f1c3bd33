#pragma once

#include <QString>
#include <memory>
#include <span>
#include <vector>

#include "resources/colour/colour_table.h"

namespace kvui {
class AppContext;
class BitmapsEditor;
class BitrateEditor;
class ColorWindow;
class EditorWindow;
class FontsEditor;
class LightMeterEditor;
class PaletteSearchWindow;
class RomEditor;
class StringsEditor;
}  // namespace kvui

namespace kvapp {

class MainWindow;

// What a click on the notification-area icon does while a window is open.
enum class TrayClick {
  Ignore,  // nothing happens (editors with unsaved work)
  Close,   // the window closes (by its close policy) and the main window comes back
};

// The main window's menus that hold editor items.
enum class EditorMenu { Editor, Tools, Settings };

// One editor window of the program: where its item sits in the main
// window's menus, how the window is made, and what keeps it from opening.
struct EditorEntry {
  EditorMenu menu;
  // The item's caption with its mnemonic ("&Rom.bin").
  const char* item;
  TrayClick tray;
  std::unique_ptr<kvui::EditorWindow> (*create)(kvui::AppContext& context, kv::ColourTable& colours);
  // The warning shown instead of opening the window (for example
  // "File "Rom.bin" not found !"), or an empty text; null: it always opens.
  QString (*refusal)(const kvui::AppContext& context);

  // The caption without its mnemonic ("Rom.bin").
  QString caption() const;
};

// Every editor window, in the order of their items in each menu.
std::span<const EditorEntry> EditorEntries();
// The entry whose caption is `caption`, or nullptr.
const EditorEntry* FindEditorEntry(const QString& caption);

// The editor windows of the program: created once when it starts from
// EditorEntries(), plugged into the main window's menus, and kept until it
// ends. Also owns the colour table, which lives as long as the program.
class EditorWindows {
 public:
  EditorWindows(MainWindow& window, kvui::AppContext& context);
  ~EditorWindows();
  EditorWindows(const EditorWindows&) = delete;
  EditorWindows& operator=(const EditorWindows&) = delete;

  kv::ColourTable& colours() { return colours_; }
  kvui::RomEditor& romEditor() const;
  kvui::StringsEditor& stringsEditor() const;
  kvui::ColorWindow& colorWindow() const;
  kvui::FontsEditor& fontsEditor() const;
  kvui::LightMeterEditor& lightMeterEditor() const;
  kvui::BitrateEditor& bitrateEditor() const;
  kvui::PaletteSearchWindow& paletteSearch() const;
  kvui::BitmapsEditor& bitmapsEditor() const;

 private:
  template <typename Window>
  Window& find() const;

  kv::ColourTable colours_;
  std::vector<std::unique_ptr<kvui::EditorWindow>> windows_;
};

}  // namespace kvapp
