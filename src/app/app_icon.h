#pragma once

#include <QIcon>
#include <QPixmap>

namespace kvapp {

// The program's icon, drawn in code: a chip with the letters "KV".
QPixmap AppIconPixmap(int size);
QIcon AppIcon();

// The folder picture of the Options dialog's folder buttons.
QIcon FolderIcon();

}  // namespace kvapp
