/*
 * Routes every message box of the program through one replaceable sink. The free functions call
 * CurrentMessageSink, which returns whatever SetMessageSink last installed. When none is
 * installed, it returns a static sink that shows modal QMessageBoxes kept on top. MessageRecorder
 * installs itself when constructed and puts the previous sink back when destroyed, so recorders
 * nest correctly only if they are destroyed in reverse order of creation. While a recorder lives
 * it stores each message and answers questions from queues filled beforehand.
 */
#include "ui/common/message_sink.h"

#include <QMessageBox>
#include <QPushButton>

#include "core/common/error.h"

namespace kvui {

namespace {

class MessageBoxSink final : public MessageSink {
 public:
  void show(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail) override {
    // Only an OK button is offered, and the result is ignored.
    run(parent, icon, text, detail, QMessageBox::Ok);
  }
  bool ask(QWidget* parent, const QString& text, const QString& detail) override {
    return run(parent, MessageIcon::Question, text, detail, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  SaveChoice askToSave(QWidget* parent, const QString& text, const QString& detail) override {
    // Any result other than Save or Discard, such as Escape or closing the box, counts as Cancel.
    switch (run(parent, MessageIcon::Question, text, detail,
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)) {
      case QMessageBox::Save:
        return SaveChoice::Save;
      case QMessageBox::Discard:
        return SaveChoice::Discard;
      default:
        return SaveChoice::Cancel;
    }
  }
  int choose(QWidget* parent, const QString& text, const QString& detail, const QStringList& buttons,
             int defaultIndex) override {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kMessageCaption), text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
      // The last answer changes nothing: Escape and the close box give it.
      added << box.addButton(buttons[i], i + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    // A defaultIndex outside the buttons leaves the choice of default to QMessageBox.
    if (defaultIndex >= 0 && defaultIndex < added.size()) box.setDefaultButton(qobject_cast<QPushButton*>(added[defaultIndex]));
    if (!added.isEmpty()) box.setEscapeButton(added.back());
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    // clickedButton gives no button from the list when the box was closed without one, so indexOf
    // gives -1. That maps to the last button, the answer Escape gives; for example, 2 for three
    // buttons, and -1 when there are no buttons.
    const int index = int(added.indexOf(box.clickedButton()));
    return index < 0 ? int(buttons.size()) - 1 : index;
  }

 private:
  static int run(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail,
                 QMessageBox::StandardButtons buttons) {
    // MessageIcon is mapped to QMessageBox's icon, with Information for anything else.
    const QMessageBox::Icon kind = icon == MessageIcon::Warning    ? QMessageBox::Warning
                                   : icon == MessageIcon::Question ? QMessageBox::Question
                                                                   : QMessageBox::Information;
    QMessageBox box(kind, QString::fromLatin1(kMessageCaption), text, buttons, parent);
    // Enter picks No in a Yes/No box and Save in a Save/Discard/Cancel box.
    if (buttons & QMessageBox::No) box.setDefaultButton(QMessageBox::No);
    if (buttons & QMessageBox::Save) box.setDefaultButton(QMessageBox::Save);
    // The detail (file name, offsets, the system's reason) goes beneath the message.
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec returns the standard button that was clicked, which ask and askToSave compare against.
    return box.exec();
  }
};

MessageBoxSink& DefaultSink() {
  // Built on first use and kept for the rest of the program.
  static MessageBoxSink sink;
  return sink;
}

// Null means the default sink is in use.
MessageSink* g_sink = nullptr;

}  // namespace

MessageSink& CurrentMessageSink() { return g_sink ? *g_sink : DefaultSink(); }

MessageSink* SetMessageSink(MessageSink* sink) {
  MessageSink* previous = g_sink;
  g_sink = sink;
  // The previous sink is returned so the caller can put it back later.
  return previous;
}

void ShowMessage(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail) {
  CurrentMessageSink().show(parent, icon, text, detail);
}

void ShowError(QWidget* parent, const kv::Error& error) {
  // The core's std::string message and detail are converted with fromStdString (as UTF-8).
  ShowMessage(parent, MessageIcon::Warning, QString::fromStdString(error.message()),
              QString::fromStdString(error.detail()));
}

bool AskQuestion(QWidget* parent, const QString& text, const QString& detail) {
  return CurrentMessageSink().ask(parent, text, detail);
}

SaveChoice AskToSave(QWidget* parent, const QString& text, const QString& detail) {
  return CurrentMessageSink().askToSave(parent, text, detail);
}

int AskChoice(QWidget* parent, const QString& text, const QString& detail, const QStringList& buttons,
              int defaultIndex) {
  return CurrentMessageSink().choose(parent, text, detail, buttons, defaultIndex);
}

// previous_ is initialised from SetMessageSink(this), so the recorder becomes current as soon as
// it is constructed.
MessageRecorder::MessageRecorder() : previous_(SetMessageSink(this)) {}

// Puts back the sink that was current before this recorder.
MessageRecorder::~MessageRecorder() { SetMessageSink(previous_); }

void MessageRecorder::show(QWidget*, MessageIcon icon, const QString& text, const QString& detail) {
  messages_.push_back({icon, text, detail});
}

bool MessageRecorder::ask(QWidget*, const QString& text, const QString& detail) {
  messages_.push_back({MessageIcon::Question, text, detail});
  // Queued answers are used once each, oldest first.
  return answers_.isEmpty() ? false : answers_.takeFirst();
}

SaveChoice MessageRecorder::askToSave(QWidget*, const QString& text, const QString& detail) {
  messages_.push_back({MessageIcon::Question, text, detail});
  return choices_.isEmpty() ? SaveChoice::Cancel : choices_.takeFirst();
}

int MessageRecorder::choose(QWidget*, const QString& text, const QString& detail, const QStringList& buttons, int) {
  messages_.push_back({MessageIcon::Question, text, detail});
  lastButtons_ = buttons;
  // When none is queued, the answer is the last button's index; a queued index is returned as it
  // stands.
  return indices_.isEmpty() ? int(buttons.size()) - 1 : indices_.takeFirst();
}

QStringList MessageRecorder::texts() const {
  QStringList out;
  // The texts in the order the messages were recorded, questions included.
  for (const auto& m : messages_) out << m.text;
  return out;
}

QString MessageRecorder::lastText() const { return messages_.isEmpty() ? QString() : messages_.back().text; }

}  // namespace kvui
