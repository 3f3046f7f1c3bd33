#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kvapp {

namespace {
const QByteArray kRaise = "raise\n";
}

QString SingleInstance::defaultName() {
#ifdef Q_OS_UNIX
  // The user's private runtime folder, where no other user can plant a
  // socket of the same name.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
    return QDir(runtime).filePath(QStringLiteral("kestrova.sock"));
#endif
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_UNIX
  if (user.isEmpty()) user = QString::number(getuid());
#endif
  // A hash keeps the name a plain socket name whatever the user name holds.
  const QByteArray hash = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return QStringLiteral("kestrova-") + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(int timeoutMs) const {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kRaise);
  socket.waitForBytesWritten(timeoutMs);
  // Wait for the answer so that the first instance has really seen us.
  socket.waitForReadyRead(timeoutMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen() {
  if (server_) return server_->isListening();
  // Listening with access options replaces an existing socket file, so ask
  // first whether another instance answers on the name.
  {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(500)) return false;
  }
  // A socket file left by an instance that crashed: nobody answers on it.
  QLocalServer::removeServer(name_);
  server_ = new QLocalServer(this);
  // Only this user may connect.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) return false;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        const QByteArray request = client->readAll();
        if (!request.startsWith(kRaise.trimmed())) return;
        client->write("ok\n");
        client->flush();
        emit raiseRequested();
      });
    }
  });
  return true;
}

}  // namespace kvapp
