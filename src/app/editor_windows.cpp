#include "app/editor_windows.h"

#include "app/main_window.h"
#include "ui/bitmaps_editor.h"
#include "ui/color_window.h"
#include "ui/rom_editor.h"

namespace kvapp {

EditorWindows::EditorWindows(MainWindow& window, kvui::AppContext& context)
    : rom_(std::make_unique<kvui::RomEditor>(context)),
      color_(std::make_unique<kvui::ColorWindow>(context, colours_)),
      bitmaps_(std::make_unique<kvui::BitmapsEditor>(context, colours_)) {
  // The Rom editor opens only when the sections folder holds a ROM file; a
  // tray click leaves it alone. The Color window has nothing to lose on close.
  window.setEditorWindow(QStringLiteral("Rom.bin"), rom_.get(),
                         [&context] { return kvui::RomEditor::OpenRefusal(context); });
  window.setEditorWindow(QStringLiteral("Color"), color_.get(), {}, TrayClick::Close);
  window.setEditorWindow(QStringLiteral("Bitmaps.bin"), bitmaps_.get(),
                         [&context] { return kvui::BitmapsEditor::OpenRefusal(context); });
}

EditorWindows::~EditorWindows() = default;

}  // namespace kvapp
