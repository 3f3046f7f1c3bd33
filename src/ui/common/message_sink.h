#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace kv {
class Error;
}

namespace kvui {

// The icon of a message box: warnings for refusals and errors, information
// for completed commands, a question for a Yes/No choice.
enum class MessageIcon { Information, Warning, Question };

// The answers to the question a window asks when it would close with
// changes that are not saved: save them first, drop them, or stay open.
enum class SaveChoice { Save, Discard, Cancel };

// Where the program's message boxes go. The default shows a QMessageBox;
// tests install a recorder and read the texts instead of clicking dialogs.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows `text` as the message, with `detail` (may be empty) beneath it.
  virtual void show(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail) = 0;
  // Asks a Yes/No question (`detail` beneath it); returns whether the answer
  // is Yes. No is the default button.
  virtual bool ask(QWidget* parent, const QString& text, const QString& detail) = 0;
  // Asks Save / Discard / Cancel (`detail` beneath it). Save is the default
  // button; Escape answers Cancel.
  virtual SaveChoice askToSave(QWidget* parent, const QString& text, const QString& detail) = 0;
  // Asks a question answered by one of `buttons` (their captions, in order;
  // the last one is what Escape answers, so it should be the choice that
  // changes nothing); returns the index of the answer. `defaultIndex` is the
  // default button.
  virtual int choose(QWidget* parent, const QString& text, const QString& detail, const QStringList& buttons,
                     int defaultIndex) = 0;
};

// The caption of every message box of the program.
inline constexpr const char* kMessageCaption = "Kestrova";

// The sink in use (the QMessageBox one unless another was installed).
MessageSink& CurrentMessageSink();
// Installs `sink` (not owned; nullptr restores the default); returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);

// Shows a message through the current sink.
void ShowMessage(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail = {});
// Shows a refusal or failure of the core: its message with a warning icon
// and its detail beneath.
void ShowError(QWidget* parent, const kv::Error& error);
// Asks a Yes/No question through the current sink; true for Yes.
bool AskQuestion(QWidget* parent, const QString& text, const QString& detail = {});
// Asks Save / Discard / Cancel through the current sink.
SaveChoice AskToSave(QWidget* parent, const QString& text, const QString& detail = {});
// Asks a question with several answers through the current sink (see MessageSink::choose).
int AskChoice(QWidget* parent, const QString& text, const QString& detail, const QStringList& buttons,
              int defaultIndex = 0);

// One message as a recorder saw it.
struct RecordedMessage {
  MessageIcon icon;
  QString text;
  QString detail;
};

// Records messages instead of showing them, for as long as it lives.
// Questions are recorded with the Question icon and answered from the
// answers queued with answer(): Yes/No questions from the queued bools (No
// when none is left), Save / Discard / Cancel from the queued choices
// (Cancel when none is left, which keeps a window and its changes).
class MessageRecorder final : public MessageSink {
 public:
  MessageRecorder();
  ~MessageRecorder() override;
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  void show(QWidget* parent, MessageIcon icon, const QString& text, const QString& detail) override;
  bool ask(QWidget* parent, const QString& text, const QString& detail) override;
  SaveChoice askToSave(QWidget* parent, const QString& text, const QString& detail) override;
  int choose(QWidget* parent, const QString& text, const QString& detail, const QStringList& buttons,
             int defaultIndex) override;
  // Queues the answer to the next Yes/No question.
  void answer(bool yes) { answers_.push_back(yes); }
  // Queues the answer to the next Save / Discard / Cancel question.
  void answer(SaveChoice choice) { choices_.push_back(choice); }
  // Queues the index of the answer to the next question with several answers
  // (the last button, which changes nothing, when none is left).
  void answerChoice(int index) { indices_.push_back(index); }
  // The buttons of the last question with several answers.
  const QStringList& lastButtons() const { return lastButtons_; }

  const QVector<RecordedMessage>& messages() const { return messages_; }
  // The texts only, in order.
  QStringList texts() const;
  // The last message's text, or an empty string.
  QString lastText() const;
  void clear() { messages_.clear(); }

 private:
  MessageSink* previous_ = nullptr;
  QVector<RecordedMessage> messages_;
  QVector<bool> answers_;
  QVector<SaveChoice> choices_;
  QVector<int> indices_;
  QStringList lastButtons_;
};

}  // namespace kvui
