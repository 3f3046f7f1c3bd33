/*
 * Edits the four folders extraction writes to, the decompress and check-directory flags, and the
 * picture format. At construction the fields get the defaults and then the values in kv.ini, and
 * kv.ini is written with the defaults when it is absent. From then on paths() is the context's
 * paths provider, so other code reading the context's settings sees the fields as they are; the
 * destructor clears that provider. Every close saves the folders and flags back to kv.ini, while a
 * click on the picture format goes straight to the context and is read back on each show.
 */
#include "app/options_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/app_icon.h"
#include "core/common/error.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"

namespace kvapp {

namespace {

// The folder fields show their text without a blinking caret.
class NoCaretStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // A caret width of 0 hides the caret; every other metric comes from the base style.
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

OptionsDialog::OptionsDialog(kvui::AppContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setWindowTitle(QStringLiteral("Options"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setModal(true);

  auto* paths = new QGroupBox(QStringLiteral(" Select the path to extract "), this);
  auto* grid = new QGridLayout(paths);
  // One style serves all four fields; setStyle does not take ownership, so the dialog becomes its
  // parent and deletes it.
  auto* caretStyle = new NoCaretStyle;
  caretStyle->setParent(this);
  // Field index 0 is Sections, 1 Rom.bin, 2 Fonts.bin and 3 Bitmaps.bin, the same order paths()
  // and setPaths use.
  const char* labels[4] = {"Sections", "Rom.bin", "Fonts.bin", "Bitmaps.bin"};
  for (int i = 0; i < 4; ++i) {
    auto* field = new QLineEdit(paths);
    field->setStyle(caretStyle);
    field->setMinimumWidth(330);
    QAction* button = field->addAction(FolderIcon(), QLineEdit::TrailingPosition);
    button->setToolTip(QStringLiteral("Select dir"));
    connect(button, &QAction::triggered, this, [this, i] { chooseFolder(i); });
    fields_[size_t(i)] = field;
    grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), paths), i, 0);
    grid->addWidget(field, i, 1);
  }

  auto* options = new QGroupBox(QStringLiteral(" Options "), this);
  decompress_ = new QCheckBox(QStringLiteral(" Apply decompress"), options);
  (new QVBoxLayout(options))->addWidget(decompress_);

  auto* fonts = new QGroupBox(QStringLiteral(" Fonts "), this);
  checkDir_ = new QCheckBox(QStringLiteral(" Check directory"), fonts);
  (new QVBoxLayout(fonts))->addWidget(checkDir_);

  auto* bitmaps = new QGroupBox(QStringLiteral(" Bitmaps output files "), this);
  bmp_ = new QRadioButton(QStringLiteral(" *.bmp"), bitmaps);
  png_ = new QRadioButton(QStringLiteral(" *.png"), bitmaps);
  // This default is replaced on each show by the context's current format.
  bmp_->setChecked(true);
  auto* bl = new QHBoxLayout(bitmaps);
  bl->addWidget(bmp_);
  bl->addWidget(png_);
  // clicked rather than toggled, so the setChecked in showEvent never writes back to the context.
  connect(bmp_, &QRadioButton::clicked, this, [this] { context_.setPictureFormat(kv::PictureFormat::Bmp); });
  connect(png_, &QRadioButton::clicked, this, [this] { context_.setPictureFormat(kv::PictureFormat::Png); });

  auto* lower = new QHBoxLayout;
  lower->addWidget(options);
  lower->addWidget(fonts);
  lower->addWidget(bitmaps);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(paths);
  layout->addLayout(lower);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  loadAtStart();
  // Installed after loadAtStart, so readers of the context never see the empty fields.
  context_.setPathsProvider([this] { return this->paths(); });
}

OptionsDialog::~OptionsDialog() { context_.setPathsProvider({}); }

void OptionsDialog::loadAtStart() {
  const kv::AppFolders& folders = context_.folders();
  // Defaults come first, so a read that throws below leaves them in place.
  setPaths(kv::DefaultPathSettings(folders.appDir));
  // kv.ini counts as present when the working folder or the application
  // folder has one; the values are always those of the application folder's.
  const bool inWorking = QFileInfo(QDir::current().filePath(QString::fromLatin1(kv::ini::kFileName))).isFile();
  kv::IniFile ini = context_.ini();
  if (inWorking || ini.exists()) {
    // A settings file that cannot be read is reported; the dialog keeps the
    // defaults and the program starts all the same.
    try {
      setPaths(kv::ReadPathSettings(ini, folders.appDir));
    } catch (const kv::Error& e) {
      kvui::ShowError(this, e);
    }
  } else {
    // No kv.ini anywhere: the defaults are written, creating it.
    save();
  }
}

void OptionsDialog::showEvent(QShowEvent* event) {
  (context_.pictureFormat() == kv::PictureFormat::Png ? png_ : bmp_)->setChecked(true);
  QDialog::showEvent(event);
}

kv::PathSettings OptionsDialog::paths() const {
  kv::PathSettings p;
  p.sections = fields_[0]->text().toStdString();
  p.rom = fields_[1]->text().toStdString();
  p.fonts = fields_[2]->text().toStdString();
  p.bitmaps = fields_[3]->text().toStdString();
  p.decompress = decompress_->isChecked();
  p.checkDir = checkDir_->isChecked();
  return p;
}

void OptionsDialog::setPaths(const kv::PathSettings& p) {
  fields_[0]->setText(Q(p.sections));
  fields_[1]->setText(Q(p.rom));
  fields_[2]->setText(Q(p.fonts));
  fields_[3]->setText(Q(p.bitmaps));
  decompress_->setChecked(p.decompress);
  checkDir_->setChecked(p.checkDir);
}

void OptionsDialog::chooseFolder(int index) {
  kvui::FileDialogRequest request;
  request.kind = kvui::FileDialogRequest::Kind::Folder;
  request.title = QStringLiteral("Select dir");
  // Always starts at the file system's root, not at the field's current folder.
  request.folder = QDir::rootPath();
  const QString folder = context_.fileDialogs().ask(this, request);
  if (folder.isEmpty()) return;
  // Native separators plus a trailing separator: "C:/fw/out" becomes "C:\fw\out\" on Windows. A
  // cancelled dialog leaves the field unchanged.
  fields_.at(size_t(index))->setText(QString::fromStdString(kv::WithTrailingSeparator(QDir::toNativeSeparators(folder).toStdString())));
}

void OptionsDialog::save() {
  try {
    kv::IniFile ini = context_.ini();
    kv::WritePathSettings(ini, paths());
  } catch (const kv::Error& e) {
    kvui::ShowError(this, e);
  } catch (const std::exception& e) {
    // Errors other than kv::Error are reported as a file error, prefixed with the kv.ini path.
    kvui::ShowError(this, kv::Error(kv::kFileError, context_.ini().path().string() + ": " + e.what()));
  }
}

void OptionsDialog::done(int result) {
  // Every close saves: there is no cancel.
  save();
  QDialog::done(result);
}

}  // namespace kvapp
