#pragma once

#include <QString>

namespace kvapp {

// The user guide the program carries: a two-page PDF (what the tool does; a
// walk through extract, edit and compile), drawn with Qt's PDF writer and
// written to `path` through a temporary file. Returns whether the file was
// written; on failure `error` (if given) receives the reason.
bool WriteUserGuide(const QString& path, QString* error = nullptr);

}  // namespace kvapp
