/*
 * Shows a string table in two grids and lets it be edited, saved, exported and imported. The
 * header grid has one checkable row per language. Its checks hide language columns in the text
 * grid, and through shownTable they choose which languages are kept on save and export.
 * StringsModel holds the table and marks edited cells, while TextCellDelegate edits a cell in a
 * multi-line editor and writes back only real changes. The table is loaded when the window is
 * shown and dropped when it is hidden; save, export and import run on the task runner.
 */
#include "ui/strings_editor.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "core/common/hex.h"
#include "resources/strings/strings_workbook.h"
#include "ui/common/app_context.h"
#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"

namespace kvui {

namespace {

// Widths of the Lang, Length, Offset and Sel header columns, indexed by the header column enum.
constexpr int kHeaderWidths[StringsEditor::kHeaderColumnCount] = {35, 73, 73, 30};
constexpr int kNumberColumnWidth = 45;
constexpr int kTextColumnWidth = 90;
// Up to this many languages the header grid is as tall as its rows; more scroll
// in a grid of kScrollingHeaderHeight pixels.
constexpr int kHeaderRowsShown = 16;
constexpr int kScrollingHeaderHeight = 378;
// Added to the header grid's height to size the group box around it.
constexpr int kHeaderBoxExtra = 39;
constexpr int kHeaderRowHeight = 22;

// Background of cells edited since the table was loaded or last saved.
const QColor kEditedColour(255, 236, 160);

// Wraps UTF-16 text directly, without going through UTF-8.
QString ToQ(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

}  // namespace

// The texts of the string table as a grid: column 0 the string number,
// column k the texts of language k. Language columns can be edited; edited
// cells are remembered until clearEdits().
class StringsModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void setTable(kv::StringTable table) {
    beginResetModel();
    table_ = std::move(table);
    // Edit marks are reset to one false per language and string, so a new table starts unedited.
    edited_.assign(table_.languages.size(), std::vector<bool>(table_.stringCount, false));
    editedCount_ = 0;
    endResetModel();
  }
  const kv::StringTable& table() const { return table_; }
  bool hasEdits() const { return editedCount_ > 0; }
  void clearEdits() {
    for (auto& column : edited_) column.assign(column.size(), false);
    editedCount_ = 0;
    // Only language columns can be edited, so only they are repainted, and only for the background
    // role.
    if (rowCount() > 0) emit dataChanged(index(0, 1), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(table_.stringCount);
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(table_.languages.size()) + 1;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int row = index.row();
    const int column = index.column();
    if (column == 0) {
      // String numbers are 1-based.
      if (role == Qt::DisplayRole) return row + 1;
      if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
      return {};
    }
    // Column k reads language k-1; column 0 was handled above.
    const std::u16string_view text = table_.languages[size_t(column - 1)].texts[size_t(row)];
    switch (role) {
      case Qt::DisplayRole: {
        // One line per cell: line breaks show as a return mark.
        QString shown = ToQ(text);
        // \r\n is replaced before a lone \n or \r, so a Windows break shows as one mark, not two:
        // a, \r\n, b shows as a, one mark, b.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5")).replace(QLatin1Char('\n'), QChar(0x21B5));
        return shown.replace(QLatin1Char('\r'), QChar(0x21B5));
      }
      case Qt::EditRole:
      // Editing and tooltips get the raw text, line breaks included.
      case Qt::ToolTipRole:
        return ToQ(text);
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
      case Qt::BackgroundRole:
        return edited_[size_t(column - 1)][size_t(row)] ? QVariant(kEditedColour) : QVariant();
      default:
        return {};
    }
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || index.column() == 0 || role != Qt::EditRole) return false;
    kv::LanguageTexts& texts = table_.languages[size_t(index.column() - 1)].texts;
    const std::u16string next = value.toString().toStdU16String();
    // Writing back the same text is accepted but neither marks the cell nor emits a change.
    if (next == texts[size_t(index.row())]) return true;
    texts.set(size_t(index.row()), next);
    std::vector<bool>::reference edited = edited_[size_t(index.column() - 1)][size_t(index.row())];
    // editedCount_ counts cells, not writes: a cell edited twice counts once.
    if (!edited) {
      edited = true;
      ++editedCount_;
    }
    emit dataChanged(index, index);
    return true;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == 0 ? base : base | Qt::ItemIsEditable;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0) return QStringLiteral("String");
    // Section k names language k, matching data(), which reads column k from language k-1.
    return QString::fromStdString(kv::LanguageCaption(size_t(section)));
  }

 private:
  kv::StringTable table_;
  std::vector<std::vector<bool>> edited_;  // per language, per string
  size_t editedCount_ = 0;
};

namespace {

// Edits a text in place in a plain-text editor: Enter ends the edit, Shift+Enter
// starts a new line, Escape cancels. A text opened and closed unchanged is
// left exactly as it was; line breaks keep the form ("\r\n" or "\n") the text had.
class TextCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* editor = new QPlainTextEdit(parent);
    editor->setTabChangesFocus(true);
    editor->setFrameShape(QFrame::NoFrame);
    return editor;
  }

  void setEditorData(QWidget* widget, const QModelIndex& index) const override {
    auto* editor = static_cast<QPlainTextEdit*>(widget);
    QString text = index.data(Qt::EditRole).toString();
    // QPlainTextEdit works with plain \n breaks, so \r\n is folded here and remembered for
    // setModelData.
    const bool crlf = text.contains(QStringLiteral("\r\n"));
    if (crlf) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    editor->setPlainText(text);
    editor->moveCursor(QTextCursor::End);
    // The text is stored as the editor returns it after setPlainText, so setModelData compares
    // like with like.
    editor->setProperty("kvLoaded", RawText(editor));
    editor->setProperty("kvCrlf", crlf);
  }

  void setModelData(QWidget* widget, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* editor = static_cast<QPlainTextEdit*>(widget);
    QString text = RawText(editor);
    // Unchanged text writes nothing, so opening and closing a cell never marks it edited or
    // changes its breaks.
    if (text == editor->property("kvLoaded").toString()) return;
    // When the loaded text held any \r\n, every \n goes back as \r\n, including lines added with
    // Shift+Enter.
    if (editor->property("kvCrlf").toBool()) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    model->setData(index, text, Qt::EditRole);
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    QRect rect = option.rect;
    // At least three lines tall, so multi-line texts can be edited even though the rows are one
    // line high.
    rect.setHeight(std::max(rect.height(), 3 * editor->fontMetrics().lineSpacing() + 8));
    editor->setGeometry(rect);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<QPlainTextEdit*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (key->modifiers() & Qt::ShiftModifier) {
          editor->textCursor().insertText(QStringLiteral("\n"));
        } else {
          // Enter commits through setModelData and closes the editor; returning true keeps the key
          // from reaching the editor.
          emit commitData(editor);
          emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  // The editor's text with its paragraph breaks as "\n" and every other
  // character (no-break spaces included) as typed.
  static QString RawText(const QPlainTextEdit* editor) {
    // toRawText keeps characters such as no-break spaces, which toPlainText would turn into
    // ordinary spaces. Paragraph breaks come back as U+2029 and are mapped to \n.
    QString text = editor->document()->toRawText();
    return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  }
};

}  // namespace

StringsEditor::StringsEditor(AppContext& context, QWidget* parent)
    : EditorWindow(context, QStringLiteral("Strings.bin Editor") + QStringLiteral(" (ver. 1.1)"), Footer::StatusBar,
                   parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setSizeGripEnabled(true);

  QMenu* file = addMenu(QStringLiteral(" File "));
  addItem(file, QStringLiteral("Import"), &StringsEditor::importWorkbook);
  addItem(file, QStringLiteral("Export"), &StringsEditor::exportWorkbook);
  addItem(file, QStringLiteral("Save"), &StringsEditor::save);
  addExitItem(QStringLiteral(" Exit"));

  // Group titles in bold; what the groups hold in the window's own font.
  QFont bold = font();
  bold.setBold(true);
  QFont plain = font();
  plain.setBold(false);

  auto* headerBox = new QGroupBox(QStringLiteral(" Header "), this);
  headerBox->setFont(bold);
  languages_ = new RecordGrid<LanguageRow>(
      {{{QStringLiteral("Lang")}, [](const LanguageRow&, int row) { return QString::number(row + 1); }},
       {{QStringLiteral("Length")}, [](const LanguageRow& l, int) { return QString::fromStdString(kv::Hex8(l.dataLength)); }},
       {{QStringLiteral("Offset")}, [](const LanguageRow& l, int) { return QString::fromStdString(kv::Hex8(l.blockOffset)); }},
       {{QStringLiteral("Sel")}, {}}},
      this);
  // Language 1 is always kept.
  languages_->setCheckRule([](int row, bool checked) { return row != 0 || checked; });
  // Every change of a check re-hides the text grid's language columns.
  connect(languages_, &QAbstractItemModel::dataChanged, this, &StringsEditor::showKeptColumns);
  header_ = new QTableView(headerBox);
  QFont gridFont = HexFittingFont(plain, kHeaderWidths[kLength]);
  header_->setFont(gridFont);
  SetUpGrid(header_, languages_, kHeaderWidths);
  header_->horizontalHeader()->setFont(gridFont);
  header_->verticalHeader()->setMinimumSectionSize(1);
  header_->verticalHeader()->setDefaultSectionSize(kHeaderRowHeight);
  header_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  header_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The fixed width covers all four columns, both frame edges and the vertical scroll bar that is
  // always shown.
  int headerWidth = 2 * header_->frameWidth() + header_->verticalScrollBar()->sizeHint().width();
  for (int w : kHeaderWidths) headerWidth += w;
  header_->setFixedWidth(headerWidth);
  auto* headerLayout = new QVBoxLayout(headerBox);
  headerLayout->addWidget(header_);
  headerLayout->addStretch(1);

  auto* textsBox = new QGroupBox(QStringLiteral(" Languages "), this);
  textsBox->setFont(bold);
  grid_ = new QTableView(textsBox);
  grid_->setFont(plain);
  model_ = new StringsModel(grid_);
  grid_->setModel(model_);
  grid_->horizontalHeader()->setFont(plain);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setMinimumSectionSize(1);
  // Rows are one text line plus 6 pixels, because cells show a single line with breaks drawn as
  // marks.
  grid_->verticalHeader()->setDefaultSectionSize(QFontMetrics(plain).height() + 6);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setDefaultSectionSize(kTextColumnWidth);
  grid_->setColumnWidth(0, kNumberColumnWidth);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  // A double click or the platform's edit key opens the delegate; typing alone does not.
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  grid_->setItemDelegate(new TextCellDelegate(grid_));
  grid_->setWordWrap(false);
  find_ = new QLineEdit(textsBox);
  find_->setFont(plain);
  find_->setPlaceholderText(QStringLiteral("Find text (Enter or F3 for the next one, Esc to close)"));
  find_->setClearButtonEnabled(true);
  find_->hide();
  // Enter in the find field searches onward from the current cell.
  connect(find_, &QLineEdit::returnPressed, this, [this] { findNext(find_->text()); });
  // Typing clears the red not-found background that findNext sets.
  connect(find_, &QLineEdit::textEdited, this, [this] { find_->setStyleSheet(QString()); });
  auto* textsLayout = new QVBoxLayout(textsBox);
  textsLayout->addWidget(grid_, 1);
  textsLayout->addWidget(find_);

  auto* findShortcut = new QShortcut(QKeySequence::Find, this);
  connect(findShortcut, &QShortcut::activated, this, &StringsEditor::openFindField);
  auto* nextShortcut = new QShortcut(QKeySequence::FindNext, this);
  // The find-next key opens the field when there is nothing to look for yet.
  connect(nextShortcut, &QShortcut::activated, this, [this] {
    if (find_->text().isEmpty()) {
      openFindField();
    } else {
      findNext(find_->text());
    }
  });
  // As a widget shortcut, Escape closes the find field only while the field has focus.
  auto* closeFind = new QShortcut(QKeySequence(Qt::Key_Escape), find_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(closeFind, &QShortcut::activated, this, [this] {
    find_->hide();
    grid_->setFocus();
  });

  runner()->addBlockedWidget(header_);
  runner()->addBlockedWidget(grid_);

  auto* boxes = new QHBoxLayout;
  boxes->addWidget(headerBox, 0, Qt::AlignTop);
  boxes->addWidget(textsBox, 1);
  setContent(boxes);
  resize(810, 466 + menuBar()->sizeHint().height());
  // The header grid is sized for an empty table until shown() loads one.
  fillHeaderGrid();
  setStatus(QString());
}

StringsEditor::~StringsEditor() = default;

QString StringsEditor::OpenRefusal(const AppContext& context) {
  // Looks only in the Rom folder, the same place loadStringsFile reads from.
  const QFileInfo file(QDir(context.romFolder()).filePath(QString::fromLatin1(kv::kStringsFileName)));
  return file.isFile() ? QString() : QString::fromLatin1(kv::kStringsNotFound);
}

bool StringsEditor::hasUnsavedChanges() const {
  // An empty table is not saved (Save says nothing), so it holds nothing to lose.
  const kv::StringTable& table = model_->table();
  return (imported_ || model_->hasEdits()) && table.stringCount > 0 && !table.languages.empty();
}

QString StringsEditor::unsavedQuestion() const {
  return model_->hasEdits() ? QStringLiteral("Texts were edited and are not saved. Save them to strings.mod ?")
                            : QStringLiteral("Texts were imported and are not saved. Save them to strings.mod ?");
}

void StringsEditor::shown() { loadStringsFile(); }

void StringsEditor::hidden() { clearTable(); }

void StringsEditor::loadStringsFile() {
  clearTable();
  const auto folder = ToPath(context_.romFolder());
  std::optional<kv::Error> refusal;
  try {
    // The header is read first, so the counts appear in the status bar before the full load.
    const kv::TStringsHeader h = kv::ReadStringsHeader(folder / kv::kStringsFileName);
    setShownFile(ToQString(folder / kv::kStringsFileName));
    setStatus(QString::fromStdString(kv::CountsText(h.CountLang, h.CountStr)));
    // Painted at once, because the load below runs on the UI thread and would otherwise hold the
    // status back until it ends.
    statusPanel()->repaint();
    showTable(kv::LoadStringsFile(folder));
  } catch (const kv::Error& e) {
    refusal = e;
  }
  // Shown once the window is on screen; the grids stay empty.
  if (refusal) QTimer::singleShot(0, this, [this, e = *refusal] { ShowError(this, e); });
}

void StringsEditor::clearTable() {
  // The empty table also empties the header grid, through fillHeaderGrid below.
  model_->setTable({});
  imported_ = false;
  fillHeaderGrid();
  find_->hide();
  setShownFile({});
  setStatus(QString());
}

void StringsEditor::showTable(kv::StringTable table) {
  model_->setTable(std::move(table));
  for (int c = 0; c < model_->columnCount(); ++c) {
    // Columns hidden by earlier unchecks are shown again, since fillHeaderGrid rechecks every
    // language; widths return to their defaults.
    grid_->setColumnHidden(c, false);
    grid_->setColumnWidth(c, c == 0 ? kNumberColumnWidth : kTextColumnWidth);
  }
  fillHeaderGrid();
}

void StringsEditor::fillHeaderGrid() {
  std::vector<LanguageRow> rows;
  for (const kv::StringLanguage& l : model_->table().languages) rows.push_back({l.dataLength, l.blockOffset});
  const int count = int(rows.size());
  // Every language starts checked.
  languages_->setRecords(std::move(rows), std::vector<bool>(size_t(count), true));
  // As tall as its rows up to 16 languages; from 17 on a fixed height that scrolls.
  int height = kScrollingHeaderHeight;
  // For example, 3 languages give both frame edges plus the column header's height plus 3 × 22
  // pixels; 17 or more give 378 and scroll.
  if (count <= kHeaderRowsShown) {
    height = 2 * header_->frameWidth() + header_->horizontalHeader()->sizeHint().height() +
             count * header_->verticalHeader()->defaultSectionSize();
  }
  header_->setFixedHeight(height);
  if (QWidget* box = header_->parentWidget()) box->setFixedHeight(height + kHeaderBoxExtra);
}

void StringsEditor::showKeptColumns() {
  const std::vector<bool>& kept = languages_->checks();
  // Language l is column l+1. Unchecked languages are hidden, not removed, so their texts stay in
  // the model.
  for (size_t l = 0; l < kept.size(); ++l) grid_->setColumnHidden(int(l) + 1, !kept[l]);
}

kv::StringTable StringsEditor::shownTable() const {
  kv::StringTable table = model_->table();
  const std::vector<bool>& kept = languages_->checks();
  // The checks set the kept flags on this copy only, leaving the model's table untouched; the loop
  // stops at the shorter of the two lists.
  for (size_t l = 0; l < table.languages.size() && l < kept.size(); ++l) table.languages[l].kept = kept[l];
  return table;
}

void StringsEditor::save() {
  if (runner()->isBusy()) return;
  kv::StringTable table = shownTable();
  if (table.stringCount < 1 || table.languages.empty()) return;  // nothing to save, nothing said
  runner()->run<kv::StringsSaved>(
      [table = std::move(table), folder = ToPath(context_.romFolder())](kv::Progress& progress) {
        return kv::SaveStringsFile(folder, table, progress);
      },
      [this](kv::StringsSaved& saved) {
        // Edit marks and the imported flag are cleared only after a successful save, so a failed
        // save still counts as unsaved.
        model_->clearEdits();
        imported_ = false;
        finishCommand(QString::fromStdString(saved.statusText()), QString::fromLatin1(kv::kStringsSaved));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

void StringsEditor::exportWorkbook() {
  if (runner()->isBusy()) return;
  kv::StringTable table = shownTable();
  if (table.stringCount < 1 || table.languages.empty()) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kStringTableEmpty));
    return;
  }
  runner()->run<kv::StringsSaved>(
      [table = std::move(table), target = ToPath(context_.appDir()) / kv::kWorkbookFileName](kv::Progress& progress) {
        return kv::WriteStringsWorkbook(target, table, progress);
      },
      [this](kv::StringsSaved& saved) {
        finishCommand(QString::fromStdString(saved.statusText()), QString::fromLatin1(kv::kStringsSaved));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

void StringsEditor::importWorkbook() {
  if (runner()->isBusy()) return;
  const auto path = ToPath(context_.appDir()) / kv::kWorkbookFileName;
  if (!QFileInfo(ToQString(path)).isFile()) {
    ShowMessage(this, MessageIcon::Warning, QString::fromStdString(kv::WorkbookNotFoundText(path)));
    return;
  }
  // The texts read replace those shown: edits not saved are asked about first.
  afterUnsavedChanges([this, path] {
    runner()->run<kv::StringTable>(
        [path](kv::Progress& progress) { return kv::ReadStringsWorkbook(path, progress); },
        [this, path](kv::StringTable& table) {
          // The counts are taken before the table is moved into the model.
          const size_t languages = table.languages.size();
          const size_t strings = table.stringCount;
          showTable(std::move(table));
          // Marks the imported texts as unsaved until a save succeeds; clearTable on hide resets
          // the flag.
          imported_ = true;
          setShownFile(ToQString(path));
          finishCommand(QString::fromStdString(kv::CountsText(languages, strings)),
                        QString::fromLatin1(kv::kWorkbookRead));
        },
        [this](const kv::Error& e) { failCommand(e); });
  });
}

bool StringsEditor::findNext(const QString& text) {
  const int64_t columns = model_->columnCount();
  const int64_t total = int64_t(model_->rowCount()) * columns;
  bool found = false;
  if (!text.isEmpty() && total > 0) {
    const QModelIndex current = grid_->currentIndex();
    // Cells are numbered row by row, pos = row × columns + column. With no current cell, start is
    // -1, so the search begins at pos 0.
    const int64_t start = current.isValid() ? current.row() * columns + current.column() : -1;
    for (int64_t step = 1; step <= total && !found; ++step) {
      // Wraps round. With 2 languages (3 columns) and the current cell at row 1, column 2, start
      // is 5. Step 1 gives pos 6, which is row 2, column 0, and is skipped; step 2 gives row 2,
      // column 1. The last step comes back to the current cell itself.
      const int64_t pos = (start + step) % total;
      const int column = int(pos % columns);
      if (column == 0 || grid_->isColumnHidden(column)) continue;
      const QModelIndex index = model_->index(int(pos / columns), column);
      // A match is a case-insensitive substring of the raw text, line breaks included.
      if (!model_->data(index, Qt::EditRole).toString().contains(text, Qt::CaseInsensitive)) continue;
      grid_->setCurrentIndex(index);
      grid_->scrollTo(index);
      found = true;
    }
  }
  // A miss turns the field red; an empty search text never does.
  find_->setStyleSheet(found || text.isEmpty() ? QString() : QStringLiteral("QLineEdit { background: #ffd6d6; }"));
  return found;
}

void StringsEditor::openFindField() {
  find_->show();
  find_->setFocus();
  // Selecting the old text lets typing replace it.
  find_->selectAll();
}

}  // namespace kvui
