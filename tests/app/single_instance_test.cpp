// One instance per user: a later start hands over to the running one.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <future>

#include "app/single_instance.h"

class SingleInstanceTest : public QObject {
  Q_OBJECT

  static QString uniqueName() { return "kestrova-test-" + QUuid::createUuid().toString(QUuid::Id128); }

 private slots:
  void laterStartRaisesTheFirstAndIsToldToEnd() {
    const QString name = uniqueName();
    kvapp::SingleInstance first(name);
    QVERIFY(first.listen());
    QSignalSpy raised(&first, &kvapp::SingleInstance::raiseRequested);

    // The later start runs elsewhere; this thread keeps serving the first.
    kvapp::SingleInstance second(name);
    auto handedOver = std::async(std::launch::async, [&] { return second.handOver(5000); });
    QTRY_COMPARE(raised.count(), 1);
    QTRY_VERIFY(handedOver.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QVERIFY(handedOver.get());
    // And the later one must not take the name over.
    QVERIFY(!second.listen());
  }

  void firstStartFindsNobody() {
    kvapp::SingleInstance only(uniqueName());
    QVERIFY(!only.handOver(200));
    QVERIFY(only.listen());
  }

  // A crashed instance leaves its socket file behind; nobody answers there.
  void leftoverSocketFileIsTakenOver() {
    const QString name = uniqueName();
    QFile leftover(QDir(QDir::tempPath()).filePath(name));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    kvapp::SingleInstance instance(name);
    QVERIFY(!instance.handOver(200));
    QVERIFY(instance.listen());
  }

  void namesArePerUser() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir privateDir;
    qputenv("XDG_RUNTIME_DIR", privateDir.path().toUtf8());
    QCOMPARE(kvapp::SingleInstance::defaultName(), QDir(privateDir.path()).filePath("kestrova.sock"));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString name = kvapp::SingleInstance::defaultName();
    QVERIFY(name.startsWith("kestrova-"));
    QVERIFY(name.size() > QString("kestrova-").size());
    QVERIFY(!name.contains('/'));
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime);
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
