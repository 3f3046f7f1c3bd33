#include "ui/common/message_sink.h"

#include <QMessageBox>

#include "core/common/error.h"

namespace kvui {

namespace {

class MessageBoxSink final : public MessageSink {
 public:
  void show(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail) override {
    run(parent, icon, text, detail, QMessageBox::Ok);
  }
  bool ask(QWidget* parent, const QString& text, const QString& detail) override {
    return run(parent, MessageIcon::Question, text, detail, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  SaveChoice askToSave(QWidget* parent, const QString& text, const QString& detail) override {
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

 private:
  static int run(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail,
                 QMessageBox::StandardButtons buttons) {
    const QMessageBox::Icon kind = icon == MessageIcon::Warning    ? QMessageBox::Warning
                                   : icon == MessageIcon::Question ? QMessageBox::Question
                                                                   : QMessageBox::Information;
    QMessageBox box(kind, QString::fromLatin1(kMessageCaption), text, buttons, parent);
    if (buttons & QMessageBox::No) box.setDefaultButton(QMessageBox::No);
    if (buttons & QMessageBox::Save) box.setDefaultButton(QMessageBox::Save);
    // The detail (file name, offsets, the system's reason) goes beneath the message.
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec();
  }
};

MessageBoxSink& DefaultSink() {
  static MessageBoxSink sink;
  return sink;
}

MessageSink* g_sink = nullptr;

}  // namespace

MessageSink& CurrentMessageSink() { return g_sink ? *g_sink : DefaultSink(); }

MessageSink* SetMessageSink(MessageSink* sink) {
  MessageSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

void ShowMessage(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail) {
  CurrentMessageSink().show(parent, icon, text, detail);
}

void ShowError(QWidget* parent, const kv::Error& error) {
  ShowMessage(parent, MessageIcon::Warning, QString::fromStdString(error.message()),
              QString::fromStdString(error.detail()));
}

bool AskQuestion(QWidget* parent, const QString& text, const QString& detail) {
  return CurrentMessageSink().ask(parent, text, detail);
}

SaveChoice AskToSave(QWidget* parent, const QString& text, const QString& detail) {
  return CurrentMessageSink().askToSave(parent, text, detail);
}

MessageRecorder::MessageRecorder() : previous_(SetMessageSink(this)) {}

MessageRecorder::~MessageRecorder() { SetMessageSink(previous_); }

void MessageRecorder::show(QWidget*, MessageIcon icon, const QString& text, const QString& detail) {
  messages_.push_back({icon, text, detail});
}

bool MessageRecorder::ask(QWidget*, const QString& text, const QString& detail) {
  messages_.push_back({MessageIcon::Question, text, detail});
  return answers_.isEmpty() ? false : answers_.takeFirst();
}

SaveChoice MessageRecorder::askToSave(QWidget*, const QString& text, const QString& detail) {
  messages_.push_back({MessageIcon::Question, text, detail});
  return choices_.isEmpty() ? SaveChoice::Cancel : choices_.takeFirst();
}

QStringList MessageRecorder::texts() const {
  QStringList out;
  for (const auto& m : messages_) out << m.text;
  return out;
}

QString MessageRecorder::lastText() const { return messages_.isEmpty() ? QString() : messages_.back().text; }

}  // namespace kvui
