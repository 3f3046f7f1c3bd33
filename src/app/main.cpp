// kestrova: the desktop application.
#include <QApplication>

#include "app/app_icon.h"
#include "app/editor_windows.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "core/common/output_file.h"
#include "core/common/settings.h"
#include "ui/common/app_context.h"

int main(int argc, char** argv) {
  kv::InstallTemporaryCleanup();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrova"));
  QApplication::setApplicationVersion(QString::fromStdString(kv::GetVersionNumber()));
  QApplication::setWindowIcon(kvapp::AppIcon());

  // One instance per user: a later start brings the first one to the front.
  kvapp::SingleInstance instance;
  if (instance.handOver()) return 0;
  if (!instance.listen() && instance.handOver()) return 0;

  kvui::AppContext context(kv::ResolveAppFolders());
  kvapp::MainWindow window(context);
  kvapp::EditorWindows editors(window, context);
  QObject::connect(&instance, &kvapp::SingleInstance::raiseRequested, &window, &kvapp::MainWindow::bringToFront);

  // The program ends when the main window closes, not when the last window
  // disappears (it hides while other windows or the user guide are open).
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&window, &kvapp::MainWindow::closed, &app, &QApplication::quit);
  window.show();
  return app.exec();
}
