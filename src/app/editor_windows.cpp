#include "app/editor_windows.h"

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

EditorWindows::EditorWindows(MainWindow& window, kvui::AppContext& context)
    : rom_(std::make_unique<kvui::RomEditor>(context)),
      strings_(std::make_unique<kvui::StringsEditor>(context)),
      color_(std::make_unique<kvui::ColorWindow>(context, colours_)),
      fonts_(std::make_unique<kvui::FontsEditor>(context, colours_)),
      lightMeter_(std::make_unique<kvui::LightMeterEditor>(context)),
      bitrate_(std::make_unique<kvui::BitrateEditor>(context)),
      palette_(std::make_unique<kvui::PaletteSearchWindow>(context, colours_)),
      bitmaps_(std::make_unique<kvui::BitmapsEditor>(context, colours_)) {
  // The Rom, Strings.bin, Fonts.bin and Bitmaps.bin editors open only when their files
  // are there; a tray click leaves them alone. The Color window has nothing
  // to lose on close.
  window.setEditorWindow(QStringLiteral("Rom.bin"), rom_.get(),
                         [&context] { return kvui::RomEditor::OpenRefusal(context); });
  window.setEditorWindow(QStringLiteral("Strings.bin"), strings_.get(),
                         [&context] { return kvui::StringsEditor::OpenRefusal(context); });
  window.setEditorWindow(QStringLiteral("Color"), color_.get(), {}, TrayClick::Close);
  window.setEditorWindow(QStringLiteral("Fonts.bin"), fonts_.get(),
                         [&context] { return kvui::FontsEditor::OpenRefusal(context); });
  window.setEditorWindow(QStringLiteral("Bitmaps.bin"), bitmaps_.get(),
                         [&context] { return kvui::BitmapsEditor::OpenRefusal(context); });
  // The tuning editors hold unsaved edits of the file they loaded.
  window.setEditorWindow(QStringLiteral("Light Meter"), lightMeter_.get());
  window.setEditorWindow(QStringLiteral("Bitrate"), bitrate_.get());
  window.setEditorWindow(QStringLiteral("Search Palettes"), palette_.get(),
                         [&context] { return kvui::PaletteSearchWindow::OpenRefusal(context); });
}

EditorWindows::~EditorWindows() = default;

}  // namespace kvapp
