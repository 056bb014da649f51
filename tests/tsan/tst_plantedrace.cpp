// The threaded tests' suppressions (tests/tsan.supp) must leave our own
// races visible. The commonest one is a member container assigned on one
// thread while another thread copies it, unguarded: each row runs this
// program again with that race planted, under the suite's TSan options, and
// passes only when ThreadSanitizer reports it. A suppression that hides the
// copy of a string or container makes this test fail.
#include "TestMain.h"

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QVector>
#include <QtTest>

#include <atomic>
#include <thread>

namespace ZRM_TOPIC
{

namespace {
const char* const PLANT_VARIABLE = "ZRM_PLANTED_RACE";

struct sPlanted {
    QString mText;
    QList<int> mList;
    QVector<int> mVector;
    QMap<int, QString> mMap;
};

template <typename T>
Q_NEVER_INLINE void AssignOnWriter(T& member, const T& value)
{
    member = T(value);
}

template <typename T>
Q_NEVER_INLINE int CopyOnReader(const T& member)
{
    const T copy(member);
    return int(copy.size());
}

// The reader waits for the writer through a relaxed flag, which orders the
// two in time without any happens-before edge that TSan could see: the copy
// always follows the assignment and is always a race.
template <typename T>
int PlantRace(T sPlanted::*member, const T& value)
{
    sPlanted planted;
    std::atomic<bool> written{false};
    int copiedSize = -1;
    std::thread reader([&] {
        while (!written.load(std::memory_order_relaxed))
            std::this_thread::yield();
        copiedSize = CopyOnReader(planted.*member);
    });
    AssignOnWriter(planted.*member, value);
    written.store(true, std::memory_order_relaxed);
    reader.join();
    return copiedSize;
}

int RunPlanted(const QByteArray& kind)
{
    if (kind == "QString")
        return PlantRace(&sPlanted::mText, QString::number(7)) == 1 ? 0 : 1;
    if (kind == "QList")
        return PlantRace(&sPlanted::mList, QList<int>{1, 2}) == 2 ? 0 : 1;
    if (kind == "QVector")
        return PlantRace(&sPlanted::mVector, QVector<int>{1, 2}) == 2 ? 0 : 1;
    if (kind == "QMap")
        return PlantRace(&sPlanted::mMap, QMap<int, QString>{{1, QString::number(1)}}) == 1 ? 0 : 1;
    return 2;
}
} // namespace

class tst_PlantedRace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the suite's suppressions this would prove nothing.
        QVERIFY2(qEnvironmentVariable("TSAN_OPTIONS").contains(QStringLiteral("tsan.supp")),
                 "TSAN_OPTIONS does not name tests/tsan.supp: run this test through CTest");
    }

    void reported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("QString") << QStringLiteral("QString");
        QTest::newRow("QList") << QStringLiteral("QList");
        QTest::newRow("QVector") << QStringLiteral("QVector");
        QTest::newRow("QMap") << QStringLiteral("QMap");
    }

    void reported()
    {
        QFETCH(QString, kind);
        QProcess planted;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(PLANT_VARIABLE), kind);
        planted.setProcessEnvironment(environment);
        planted.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments;
#ifdef ZRM_TEST_MERGED
        arguments << QStringLiteral("plantedrace");
#endif
        planted.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY2(planted.waitForStarted(60000), qPrintable(planted.errorString()));
        QVERIFY2(planted.waitForFinished(600000), "the planted race's program did not finish");
        const QString output = QString::fromLocal8Bit(planted.readAll());
        QVERIFY2(output.contains(QStringLiteral("WARNING: ThreadSanitizer: data race"))
                     && output.contains(QStringLiteral("CopyOnReader")),
                 qPrintable(QStringLiteral("no race reported for the planted %1 copy; output:\n%2").arg(kind, output)));
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    const QByteArray kind = qgetenv(PLANT_VARIABLE);
    if (!kind.isEmpty())
        return RunPlanted(kind);
    QCoreApplication app(argc, argv);
    tst_PlantedRace test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_plantedrace.moc"
