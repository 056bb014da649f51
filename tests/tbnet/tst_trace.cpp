// Trace output: console lines, what reaches the logger, truncation, and the
// fallback to the Qt debug log while no logger exists.
#include "ParameterEncodings.h"
#include "TBNetTestSupport.h"
#include "TBNetTrace.h"
#include "TestMain.h"

#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace ZRM_TOPIC
{

namespace {

// Captures what the process writes to stdout while alive.
class cStdoutCapture
{
public:
    cStdoutCapture()
    {
        fflush(stdout);
        mFile = tmpfile();
        mSaved = dup(fileno(stdout));
        dup2(fileno(mFile), fileno(stdout));
    }
    ~cStdoutCapture() { Restore(); }
    QByteArray Text()
    {
        Restore();
        rewind(mFile);
        QByteArray all;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, mFile)) > 0)
            all.append(buf, int(n));
        return all;
    }

private:
    void Restore()
    {
        if (mSaved < 0)
            return;
        fflush(stdout);
        dup2(mSaved, fileno(stdout));
        close(mSaved);
        mSaved = -1;
    }
    FILE* mFile;
    int mSaved;
};

QStringList gDebugLog;
void RecordDebug(QtMsgType, const QMessageLogContext&, const QString& text)
{
    gDebugLog.append(text);
}

} // namespace

class tst_Trace : public QObject
{
    Q_OBJECT
private slots:
    void errorLineAndLoggerText();
    void levelsAndConsole_data();
    void levelsAndConsole();
    void longMessageIsCut();
    void withoutLoggerGoesToDebugLog();
    void sourceNamedInsideTheTree_data();
    void sourceNamedInsideTheTree();
};

void tst_Trace::errorLineAndLoggerText()
{
    cRecordingLogger logger;
    cStdoutCapture capture;
    DebugErrTrace("src/x.cpp", 388, "void f()", "Invalid Handle %d", 70000);
    const QByteArray out = capture.Text();
    QCOMPARE(out, QByteArray("ERROR: Invalid Handle 70000\t(file:///src/x.cpp:388:)\n"));
    const auto records = logger.Records();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0].mLevel, 2);
    QCOMPARE(QByteArray(records[0].mText.c_str()),
             QByteArray("ERROR: Invalid Handle 70000\t(file:///src/x.cpp:388:)"));
}

void tst_Trace::levelsAndConsole_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("console");
    QTest::addColumn<int>("level"); // -1: nothing reaches the logger
    QTest::newRow("plain") << 0 << QByteArray("msg 7\t(file:///a.cpp:5:)\n") << -1;
    QTest::newRow("notification") << 1 << QByteArray("Notification: msg 7\t(file:///a.cpp:5:)\n") << 1;
    QTest::newRow("history") << 2 << QByteArray("Notification: msg 7\t(file:///a.cpp:5:)\n") << 0;
    QTest::newRow("diagnostic") << 3 << QByteArray() << 3;
}

void tst_Trace::levelsAndConsole()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, console);
    QFETCH(int, level);
    cRecordingLogger logger;
    cStdoutCapture capture;
    switch (kind) {
    case 0: DebugTrace("a.cpp", 5, "f", "msg %d", 7); break;
    case 1: DebugNotifTrace("a.cpp", 5, "f", "msg %d", 7); break;
    case 2: DebugHistoryTrace("a.cpp", 5, "f", "msg %d", 7); break;
    default: DebugDiagnosticTrace("a.cpp", 5, "f", "msg %d", 7); break;
    }
    QCOMPARE(capture.Text(), console);
    const auto records = logger.Records();
    if (level < 0) {
        QCOMPARE(records.size(), size_t(0));
    } else {
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].mLevel, level);
        QCOMPARE(QByteArray(records[0].mText.c_str()), QByteArray("msg 7"));
    }
}

void tst_Trace::longMessageIsCut()
{
    cRecordingLogger logger;
    const std::string longText(600, 'x');
    DebugDiagnosticTrace("a.cpp", 1, "f", "%s", longText.c_str());
    QCOMPARE(logger.Records().at(0).mText, std::string(511, 'x'));
}

void tst_Trace::withoutLoggerGoesToDebugLog()
{
    gDebugLog.clear();
    QtMessageHandler previous = qInstallMessageHandler(RecordDebug);
    cStdoutCapture capture;
    DebugErrTrace("b.cpp", 9, "f", "lost %s", "it");
    const QByteArray out = capture.Text();
    qInstallMessageHandler(previous);
    QCOMPARE(out, QByteArray("ERROR: lost it\t(file:///b.cpp:9:)\n"));
    QCOMPARE(gDebugLog, QStringList({"Event Logger has not been created yet!",
                                     "ERROR: lost it\t(file:///b.cpp:9:)"}));
}

// The traced place names the file by its path inside the source tree, not
// the folder a machine built it in: console lines reach users and stored
// logs leave the machine. A unity batch includes its files by absolute path
// and ccache hands the compiler paths relative to the build folder, so both
// a library's file and this one show whether every form is mapped.
void tst_Trace::sourceNamedInsideTheTree_data()
{
    QTest::addColumn<int>("site");
    QTest::addColumn<QString>("source");
    QTest::newRow("library") << 0 << "src/tbnet/core/ParameterEncodings.cpp";
    QTest::newRow("test") << 1 << "tests/tbnet/tst_trace.cpp";
}

void tst_Trace::sourceNamedInsideTheTree()
{
    QFETCH(int, site);
    QFETCH(QString, source);
    cRecordingLogger logger;
    cStdoutCapture capture;
    if (site == 0)
        QVERIFY(UBYTEToBool(2));
    else
        TRACE_ERR("traced here");
    const QString out = QString::fromLocal8Bit(capture.Text());
    const QRegularExpression place("\\t\\(file:///(.*):(\\d+):\\)\\n$");
    const QRegularExpressionMatch console = place.match(out);
    QVERIFY2(console.hasMatch(), qPrintable(out));
    QCOMPARE(console.captured(1), source);
    QVERIFY2(!out.contains("file:////") && !out.contains(".."), qPrintable(out));

    const auto records = logger.Records();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(QString::fromStdString(records[0].mText) + '\n', out);
}

ZRM_TEST_GUILESS_MAIN(tst_Trace)

} // namespace ZRM_TOPIC

#include "tst_trace.moc"
