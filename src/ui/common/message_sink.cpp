#include "ui/common/message_sink.h"

#include <QMessageBox>

#include "core/common/error.h"

namespace kvui {

namespace {

class MessageBoxSink final : public MessageSink {
 public:
  void show(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail) override {
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::Warning,
                    QString::fromLatin1(kMessageCaption), text, QMessageBox::Ok, parent);
    // The detail (file name, offsets, the system's reason) goes beneath the message.
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
  }

  bool ask(QWidget* parent, const QString& text, const QString& detail) override {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kMessageCaption), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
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

bool AskQuestion(QWidget* parent, const QString& text, const QString& detail) {
  return CurrentMessageSink().ask(parent, text, detail);
}

void ShowError(QWidget* parent, const kv::Error& error) {
  ShowMessage(parent, MessageIcon::Warning, QString::fromStdString(error.message()),
              QString::fromStdString(error.detail()));
}

MessageRecorder::MessageRecorder() : previous_(SetMessageSink(this)) {}

MessageRecorder::~MessageRecorder() { SetMessageSink(previous_); }

void MessageRecorder::show(QWidget*, MessageIcon icon, const QString& text, const QString& detail) {
  messages_.push_back({icon, text, detail});
}

bool MessageRecorder::ask(QWidget*, const QString& text, const QString& detail) {
  messages_.push_back({MessageIcon::Question, text, detail});
  return !answers_.isEmpty() && answers_.takeFirst();
}

QStringList MessageRecorder::texts() const {
  QStringList out;
  for (const auto& m : messages_) out << m.text;
  return out;
}

QString MessageRecorder::lastText() const { return messages_.isEmpty() ? QString() : messages_.back().text; }

}  // namespace kvui
