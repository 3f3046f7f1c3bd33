/*
 * Lists every editor window in one table and builds them all when the program starts. Each entry
 * carries its menu, caption, tray behaviour, a factory and an optional refusal check; Make picks
 * at compile time whether the window's constructor also takes the shared colour table. The
 * EditorWindows constructor makes one window per entry in table order and hands each to the main
 * window with its entry. The typed accessors find a window again by scanning the created windows
 * with qobject_cast.
 */
#include "app/editor_windows.h"

#include <cstdlib>
#include <type_traits>

#include "app/main_window.h"
#include "ui/bitmaps_editor.h"
#include "ui/bitrate_editor.h"
#include "ui/color_window.h"
#include "ui/fonts_editor.h"
#include "ui/light_meter_editor.h"
#include "ui/palette_search_window.h"
#include "ui/rom_editor.h"
#include "ui/strings_editor.h"

namespace kvapp {

namespace {

template <typename Window>
std::unique_ptr<kvui::EditorWindow> Make(kvui::AppContext& context, kv::ColourTable& colours) {
  // Decided at compile time: a window that accepts the colour table gets it, any other is built
  // from the context alone.
  if constexpr (std::is_constructible_v<Window, kvui::AppContext&, kv::ColourTable&>) {
    return std::make_unique<Window>(context, colours);
  } else {
    return std::make_unique<Window>(context);
  }
}

// The Rom, Strings.bin, Fonts.bin, Bitmaps.bin editors and Search Palettes
// open only when their files are there. A tray click leaves the editors
// alone; the Color window closes by its close policy.
const EditorEntry kEditors[] = {
    {EditorMenu::Editor, "&Rom.bin", TrayClick::Ignore, Make<kvui::RomEditor>, kvui::RomEditor::OpenRefusal},
    {EditorMenu::Editor, "&Strings.bin", TrayClick::Ignore, Make<kvui::StringsEditor>, kvui::StringsEditor::OpenRefusal},
    {EditorMenu::Editor, "&Fonts.bin", TrayClick::Ignore, Make<kvui::FontsEditor>, kvui::FontsEditor::OpenRefusal},
    {EditorMenu::Editor, "&Bitmaps.bin", TrayClick::Ignore, Make<kvui::BitmapsEditor>, kvui::BitmapsEditor::OpenRefusal},
    {EditorMenu::Tools, "&Search Palettes", TrayClick::Ignore, Make<kvui::PaletteSearchWindow>,
     kvui::PaletteSearchWindow::OpenRefusal},
    {EditorMenu::Tools, "&Light Meter", TrayClick::Ignore, Make<kvui::LightMeterEditor>, nullptr},
    {EditorMenu::Tools, "&Bitrate", TrayClick::Ignore, Make<kvui::BitrateEditor>, nullptr},
    {EditorMenu::Settings, "&Color", TrayClick::Close, Make<kvui::ColorWindow>, nullptr},
};

}  // namespace

// Drops every '&', so "&Rom.bin" becomes "Rom.bin".
QString EditorEntry::caption() const { return QString::fromLatin1(item).remove(QLatin1Char('&')); }

std::span<const EditorEntry> EditorEntries() { return kEditors; }

// A linear scan comparing exact, case-sensitive captions; the first match wins.
const EditorEntry* FindEditorEntry(const QString& caption) {
  for (const EditorEntry& e : kEditors)
    if (e.caption() == caption) return &e;
  return nullptr;
}

EditorWindows::EditorWindows(MainWindow& window, kvui::AppContext& context) {
  for (const EditorEntry& entry : EditorEntries()) {
    // colours_ is declared before windows_, so it is built before the windows that receive it and
    // destroyed after them.
    windows_.push_back(entry.create(context, colours_));
    window.setEditorWindow(entry, windows_.back().get());
  }
}

// Defined here, where the window types are complete, since destroying the unique_ptrs needs their
// full definitions.
EditorWindows::~EditorWindows() = default;

// Returns the first created window whose type is Window; Window must be a QObject type for
// qobject_cast.
template <typename Window>
Window& EditorWindows::find() const {
  for (const auto& w : windows_)
    if (auto* found = qobject_cast<Window*>(w.get())) return *found;
  std::abort();  // every kind is in the table
}

// Each accessor scans all eight windows; each type appears once in the table, so each scan finds
// its window.
kvui::RomEditor& EditorWindows::romEditor() const { return find<kvui::RomEditor>(); }
kvui::StringsEditor& EditorWindows::stringsEditor() const { return find<kvui::StringsEditor>(); }
kvui::ColorWindow& EditorWindows::colorWindow() const { return find<kvui::ColorWindow>(); }
kvui::FontsEditor& EditorWindows::fontsEditor() const { return find<kvui::FontsEditor>(); }
kvui::LightMeterEditor& EditorWindows::lightMeterEditor() const { return find<kvui::LightMeterEditor>(); }
kvui::BitrateEditor& EditorWindows::bitrateEditor() const { return find<kvui::BitrateEditor>(); }
kvui::PaletteSearchWindow& EditorWindows::paletteSearch() const { return find<kvui::PaletteSearchWindow>(); }
kvui::BitmapsEditor& EditorWindows::bitmapsEditor() const { return find<kvui::BitmapsEditor>(); }

}  // namespace kvapp
