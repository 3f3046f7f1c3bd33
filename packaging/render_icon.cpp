// Renders the program's icon as PNG files for the desktop's icon theme:
//   kestrova-render-icon HICOLOR_DIR SIZE...
// writes HICOLOR_DIR/<SIZE>x<SIZE>/apps/kestrova.png for every size.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "app/app_icon.h"

int main(int argc, char** argv) {
  // Run while building: no screen is needed or wanted.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestrova-render-icon HICOLOR_DIR SIZE...\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  for (int i = 2; i < argc; ++i) {
    bool ok = false;
    const int size = QString::fromLatin1(argv[i]).toInt(&ok);
    if (!ok || size < 8 || size > 1024) {
      std::fprintf(stderr, "not an icon size: %s\n", argv[i]);
      return 2;
    }
    const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
    if (!QDir().mkpath(folder) || !kvapp::AppIconPixmap(size).save(QDir(folder).filePath("kestrova.png"), "PNG")) {
      std::fprintf(stderr, "cannot write the %dx%d icon into %s\n", size, size, qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
