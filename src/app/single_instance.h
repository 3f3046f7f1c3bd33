#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kvapp {

// One running program per user. The first instance listens on a local
// socket; a later start connects to it, asks it to raise its main window and
// ends. The name is per user, so users of one machine do not meet.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // The default server name: a socket in the user's runtime folder
  // (XDG_RUNTIME_DIR) where there is one, else "kestrova-" and a hash of the
  // user's name in the temporary folder.
  static QString defaultName();

  explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Asks a running instance to come to the front; true when one answered
  // (this process should then end).
  bool handOver(int timeoutMs = 2000) const;
  // Starts listening for later starts; removes a socket left by a crashed
  // instance. Returns false when another instance already listens.
  bool listen();

  const QString& name() const { return name_; }

 signals:
  // A later start asked this instance to show its main window.
  void raiseRequested();

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace kvapp
