// The program's start-up and shut-down as a user meets them: zrm itself and
// the QML runner, headless, each in a scratch home: the boot line, the exit
// codes, and the launch record the event logger writes before it stops.
#include "TestMain.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace
{
// Run fills one of these for each child process, and the tests judge the child by it alone. The
// defaults stand for a child that did not start or had to be killed, because Run then returns the
// struct untouched: -100 matches none of the exit codes the tests expect (0, 2 and 255), and the
// empty lists fail the text checks.
struct sRun {
    int mExitCode = -100;
    QStringList mStderr;
    QString mLog;
};

// Copies the tester's environment and points the child at the scratch home. With the XDG variables
// gone, the standard folders fall back to places below HOME.
QProcessEnvironment HeadlessEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_RUNTIME_DIR", home);
    // MainLog looks below .local/share in the scratch home. An inherited XDG_DATA_HOME would send
    // the log elsewhere and leave that lookup empty.
    environment.remove("XDG_DATA_HOME");
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("XDG_CACHE_HOME");
    // On an X server (the Xvfb smoke run) the windows are real ones.
    if (environment.value("QT_QPA_PLATFORM") != "xcb" || !environment.contains("DISPLAY"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt Quick then draws without OpenGL, so the pages load on a machine without a usable GPU.
    environment.insert("QT_QUICK_BACKEND", "software");
    return environment;
}

// Returns an empty string when the log cannot be opened, so a missing log shows up as a failed
// search for the launch record. The path contains the version and has to follow the program's own
// folder name.
QString MainLog(const QString& home)
{
    QFile file(home + "/.local/share/TollanAndBrisk/TollanBrisk/ZRM-64 V1.03/PersistentData/Unit/EventLogs/"
                      "SystemManagerEventLog.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Drops empty lines as well as splitting: "a\n\nb\n" gives a and b. The tests compare whole
// entries, so each line must stand without its newline.
QStringList Lines(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    lines.removeAll(QString());
    return lines;
}

// Runs program to its end (bounded); with stopAfterBoot it is ended by a
// signal once it has booted.
sRun Run(const QString& program, const QStringList& arguments, bool stopAfterBoot = false)
{
    // The folder is deleted when Run returns, so the log has to be read into the result before
    // that.
    QTemporaryDir home;
    sRun run;
    QProcess process;
    process.setProcessEnvironment(HeadlessEnvironment(home.path()));
    process.start(program, arguments);
    if (!process.waitForStarted(60000))
        return run;
    QByteArray errors;
    if (stopAfterBoot) {
        QElapsedTimer timer;
        timer.start();
        // The text is gathered in errors and searched as a whole, because the boot line can arrive
        // split over two reads. The loop also ends after 60 s or when the child exits by itself.
        while (!errors.contains("Booted in") && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
            // The process's read channel is standard output, so text on standard error does not
            // end this wait early. The 200 ms limit is what brings the loop back to look.
            process.waitForReadyRead(200);
            errors += process.readAllStandardError();
        }
        process.terminate();
    }
    if (!process.waitForFinished(90000)) {
        // The second wait collects the killed child before its QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // Fetches what the child wrote after the last read, its shut-down messages included.
    errors += process.readAllStandardError();
    // A child ended by the signal may count as crashed, so with stopAfterBoot the code is set to 0
    // and says nothing about the exit. Otherwise exitCode() has a meaning only after a normal
    // exit.
    run.mExitCode = stopAfterBoot ? 0 : (process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -100);
    run.mStderr = Lines(errors);
    run.mLog = MainLog(home.path());
    return run;
}

// Counts instead of only searching, so a boot line printed twice fails too. The pattern covers the
// whole line, two blanks included: "Booted in:  412 ms" counts as one.
int BootLines(const QStringList& lines)
{
    static const QRegularExpression boot("^Booted in:  [0-9]+ ms$");
    int count = 0;
    for (const QString& line : lines)
        count += boot.match(line).hasMatch() ? 1 : 0;
    return count;
}

// The path is returned whether or not the file could be opened.
QString WriteQml(const QTemporaryDir& folder, const char* name, const char* text)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}
} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the pages written in runner_data are still there when
    // runner starts its children.
    QTemporaryDir mQml;

private slots:
    void applicationBoots()
    {
        const sRun run = Run(ZRM_PROGRAM, {}, true);
        QCOMPARE(BootLines(run.mStderr), 1);
    }

    void runner_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("bootLines");
        // Qt.callLater puts the quit off until the event loop runs; a quit before that has no
        // effect.
        QTest::newRow("quits at once") << WriteQml(mQml, "quit.qml",
                                                   "import QtQuick 2.15\n"
                                                   "Item { Component.onCompleted: Qt.callLater(Qt.quit) }\n")
                                       << 0 << 1;
        QTest::newRow("broken page") << WriteQml(mQml, "broken.qml", "import QtQuick 2.15\nItem { nonsense: }\n")
                                     << 255 << 0;
        // Only the path is built here and no file is written, so the runner meets a page that does
        // not exist.
        QTest::newRow("missing page") << mQml.filePath("absent.qml") << 255 << 0;
    }
    void runner()
    {
        QFETCH(QString, qml);
        QFETCH(int, exitCode);
        QFETCH(int, bootLines);
        const sRun run = Run(ZRM_QML_PROGRAM, {qml});
        QCOMPARE(run.mExitCode, exitCode);
        QCOMPARE(BootLines(run.mStderr), bootLines);
        // The full shut-down ran: the logger wrote the launch record at
        // diagnostic level 3 before its thread stopped.
        QVERIFY2(run.mLog.contains(" :: ZRM SystemManager launched - V1.03 - Rev. 62957 :: 3 :: "),
                 qPrintable(run.mLog));
    }

    // The user closes the main window while a connection to an address
    // that never answers (no route in the test namespace) is being made:
    // the program quits through its whole shut-down with exit code 0.
    void closedWhileConnecting()
    {
        // The timer runs only while the manager is busy, so the window closes 500 ms into the
        // attempt. The Loader drops the window at aboutToQuit, while the application object still
        // exists.
        const QString qml = WriteQml(mQml, "closing.qml",
                                     "import QtQuick 2.15\n"
                                     "import \"qrc:/\"\n"
                                     "Item {\n"
                                     "    Connections {\n"
                                     "        target: Qt.application\n"
                                     "        function onAboutToQuit() { loader.active = false }\n"
                                     "    }\n"
                                     "    Loader {\n"
                                     "        id: loader\n"
                                     "        sourceComponent: Root {\n"
                                     "            id: window\n"
                                     "            Component.onCompleted: {\n"
                                     "                show()\n"
                                     "                systemManager.connectToUnit(\"192.0.2.7\", \"Admin\", \"\")\n"
                                     "            }\n"
                                     "            Timer {\n"
                                     "                interval: 500; running: systemManager.isBusy\n"
                                     "                onTriggered: {\n"
                                     "                    console.log(\"closing while connecting:\", systemManager.connectingToUnit)\n"
                                     "                    window.close()\n"
                                     "                }\n"
                                     "            }\n"
                                     "        }\n"
                                     "    }\n"
                                     "}\n");
        const sRun run = Run(ZRM_QML_PROGRAM, {qml});
        // Shows that the close really fell into the attempt. Had the attempt ended sooner, the
        // timer would have stopped and this line would be absent.
        QVERIFY2(run.mStderr.contains("qml: closing while connecting: true"), qPrintable(run.mStderr.join('\n')));
        QCOMPARE(run.mExitCode, 0);
        QVERIFY2(run.mLog.contains(" :: ZRM SystemManager launched - V1.03 - Rev. 62957 :: 3 :: "),
                 qPrintable(run.mLog));
    }

    // The start-up that zrm and the runner share makes a QApplication: a
    // page's file dialog (a widget) opens.
    void runnerOpensAFileDialog()
    {
        // The page reads visible straight after open(), then closes the dialog and quits, so
        // nobody has to answer it.
        const QString qml = WriteQml(mQml, "filedialog.qml",
                                     "import QtQuick 2.15\n"
                                     "import QtQuick.Window 2.15\n"
                                     "import Tamarind 1.0\n"
                                     "Window {\n"
                                     "    visible: true; width: 400; height: 300\n"
                                     "    TamarindFileDialog { id: dialog; title: \"Pick\" }\n"
                                     "    Component.onCompleted: {\n"
                                     "        dialog.open()\n"
                                     "        console.log(\"file dialog open:\", dialog.visible)\n"
                                     "        dialog.close()\n"
                                     "        Qt.callLater(Qt.quit)\n"
                                     "    }\n"
                                     "}\n");
        const sRun run = Run(ZRM_QML_PROGRAM, {qml});
        QVERIFY2(run.mStderr.contains("qml: file dialog open: true"), qPrintable(run.mStderr.join('\n')));
        QCOMPARE(run.mExitCode, 0);
    }

    // Without an argument the exit code is 2, which tells wrong usage from the 255 of a page that
    // does not load.
    void runnerNeedsAPage()
    {
        QCOMPARE(Run(ZRM_QML_PROGRAM, {}).mExitCode, 2);
    }
};

ZRM_TEST_GUILESS_MAIN(tst_Startup)

} // namespace ZRM_TOPIC

#include "tst_startup.moc"
