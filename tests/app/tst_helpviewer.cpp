// The help viewer: a fake viewer in the resources folder records its
// arguments and the remote-control commands it reads.
#include "TBNetTestSupport.h"
#include "cFileLocations.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace ZRM_TOPIC
{

namespace
{
// Drives cSystemManager's help viewer with a shell script in place of the real program. The script
// logs its arguments first and then each line it reads from standard input, and the tests read
// that log back with LogLines and Count. The script, an empty collection file and the variable
// naming the log must be in place before a manager starts a viewer, so initTestCase sets them up
// for the whole run. The log is only ever appended to, so the test that looks at its first lines
// has to run before the others that start the viewer.
const char* const FAKE_VIEWER = "#!/bin/sh\n"
                                "echo \"${QT_NO_FT_CACHE+QT_NO_FT_CACHE}${QV4_FORCE_INTERPRETER+QV4_FORCE_INTERPRETER}\""
                                " > \"$ZRM_FAKE_VIEWER_LOG.env\"\n"
                                "for a in \"$@\"; do echo \"ARG $a\" >> \"$ZRM_FAKE_VIEWER_LOG\"; done\n"
                                "while IFS= read -r line; do echo \"IN $line\" >> \"$ZRM_FAKE_VIEWER_LOG\"; done\n";

// A log that does not exist yet reads as an empty list, so callers can poll before the viewer has
// written anything. Dropping empty strings also removes the one that split leaves after the last
// newline.
QStringList LogLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    lines.removeAll(QString());
    return lines;
}

int Count(const QStringList& lines, const QString& prefix)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}
} // namespace

class tst_HelpViewer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mScratch;
    QString mViewer;
    // Passed to the script through the environment. The script adds ".env" to it for a second
    // file, which shows the switches it was started with.
    QString mLog;
    std::unique_ptr<cRegistryScope> mRegistry;

private slots:
    void initTestCase()
    {
        mRegistry.reset(new cRegistryScope(true));
        // absolutePath gives the folder that contains the help folder, so the script is placed
        // beside the help and not in it.
        const QString resources = QFileInfo(cFileLocations::HelpFilePath()).absolutePath();
        QDir().mkpath(resources);
        mViewer = resources + "/FakeHelpViewer";
        QFile viewer(mViewer);
        QVERIFY(viewer.open(QIODevice::WriteOnly | QIODevice::Truncate));
        viewer.write(FAKE_VIEWER);
        // Closing writes out the buffered script, which must be complete before anything runs it.
        viewer.close();
        // A newly written file is not executable, and the viewer could not be started without this
        // permission.
        viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // An empty collection file stands for the installed help.
        QDir().mkpath(cFileLocations::HelpFilePath());
        QFile collection(cFileLocations::HelpFilePath() + "/SystemManagerHelpV1_00_7.qhc");
        QVERIFY(collection.open(QIODevice::WriteOnly));
        collection.close();
        mLog = mScratch.filePath("viewer.log");
        // A child process inherits the environment of this one, so the script finds its log
        // without an extra argument that would upset the argument check.
        qputenv("ZRM_FAKE_VIEWER_LOG", mLog.toLocal8Bit());
    }

    void cleanupTestCase()
    {
        QFile::remove(mViewer);
        QFile::remove(cFileLocations::HelpFilePath() + "/SystemManagerHelpV1_00_7.qhc");
        // Objects waiting for deleteLater are removed now, while the registry scope still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mRegistry.reset();
    }

    void oneViewerTwoCommands()
    {
        auto* manager = new cSystemManager(0);
        manager->SetHelpViewerPath(mViewer);
        QSignalSpy dialogs(manager, &cSystemManager::showMainDialogSignal);
        manager->showHelp("Contents");
        manager->showHelp("Contents; rm -rf /");
        // The script runs in its own process and writes when it gets to it, so the test polls for
        // both commands for up to a minute.
        QTRY_COMPARE_WITH_TIMEOUT(Count(LogLines(mLog), "IN "), 2, 60000);
        const QStringList lines = LogLines(mLog);
        const QStringList expectedArguments{"ARG -collectionFile",
                                            "ARG " + cFileLocations::HelpFilePath() + "/SystemManagerHelpV1_00_7.qhc",
                                            "ARG -enableRemoteControl"};
        QCOMPARE(lines.mid(0, 3), expectedArguments);
        // Three argument lines in all, after two calls, show that the second call used the running
        // viewer and did not start another.
        QCOMPARE(Count(lines, "ARG "), 3);
        for (const QString& line : lines.mid(3)) {
            QVERIFY(line.startsWith("IN SetSource qthelp://"));
            // Both calls must lead to the same page: what follows the topic's name in the second
            // call does not appear in the command.
            QVERIFY(line.endsWith("/doc/Contents.htm"));
        }
        QCOMPARE(dialogs.count(), 0);

        // The process id has to be read now, because the process object is gone once the manager
        // is deleted.
        const qint64 pid = manager->HelpViewer()->processId();
        QVERIFY(pid > 0);
        // kill with signal 0 sends nothing and only asks whether the process exists. The -1
        // expected below therefore means that the viewer had ended by the time the destructor
        // returned, as there is no wait in between.
        delete manager;
        // The manager ended the viewer it started.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }

    // The switches of Qt's internals the application runs with are its own:
    // the viewer it starts runs without them.
    void viewerGetsNoToolkitSwitches()
    {
        // Cleared first, so that finding both variables set below can only be the work of
        // SetToolkitSwitches.
        qunsetenv(cSystemStartup::NO_GLYPH_COPIES_VARIABLE);
        qunsetenv(cSystemStartup::NO_SCRIPT_COMPILING_VARIABLE);
        cSystemStartup::SetToolkitSwitches();
        QVERIFY(qEnvironmentVariableIsSet(cSystemStartup::NO_GLYPH_COPIES_VARIABLE));
        QVERIFY(qEnvironmentVariableIsSet(cSystemStartup::NO_SCRIPT_COMPILING_VARIABLE));
        const QString seen = mLog + ".env";
        // An earlier viewer leaves this file behind, and the wait below would accept that old one
        // at once.
        QFile::remove(seen);
        cSystemManager manager(0);
        manager.SetHelpViewerPath(mViewer);
        manager.showHelp("Contents");
        // The shell creates the file before echo writes to it, so existing is not enough: the size
        // must be above zero too.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(seen) && QFileInfo(seen).size() > 0, 60000);
        QFile file(seen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The script prints the name of each variable that is set and nothing for one that is not.
        // A bare newline from echo thus means that neither reached the viewer.
        QCOMPARE(file.readAll(), QByteArray("\n"));
    }

    void noViewer()
    {
        cSystemManager manager(0);
        manager.SetHelpViewerPath(mScratch.filePath("NoSuchViewer"));
        QSignalSpy dialogs(&manager, &cSystemManager::showMainDialogSignal);
        manager.showHelp("Contents");
        // There is no wait here, so the message has to be sent before showHelp returns.
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.at(0).at(0).toString(), QString(cSystemManager::HELP_VIEWER_MISSING_MESSAGE));
        // Whether a process object was created for the failed start is left open; it just must not
        // be running.
        QVERIFY(!manager.HelpViewer() || manager.HelpViewer()->state() == QProcess::NotRunning);
    }

    // A viewer without its collection would start and exit showing nothing:
    // the user is told instead, by the collection's file name (the folder
    // it is installed in says nothing to the user), and no viewer is
    // started.
    void noCollection()
    {
        const QString collection = cFileLocations::HelpFilePath() + "/SystemManagerHelpV1_00_7.qhc";
        const QString aside = collection + ".aside";
        QVERIFY(QFile::rename(collection, aside));
        cSystemManager manager(0);
        manager.SetHelpViewerPath(mViewer);
        QSignalSpy dialogs(&manager, &cSystemManager::showMainDialogSignal);
        manager.showHelp("Contents");
        // Put back before the first comparison, because a failed one leaves the function at once
        // and later users would miss the collection.
        QVERIFY(QFile::rename(aside, collection));
        QCOMPARE(dialogs.count(), 1);
        const QString message = dialogs.at(0).at(0).toString();
        QCOMPARE(message, QString(cSystemManager::HELP_COLLECTION_MISSING_MESSAGE).arg("SystemManagerHelpV1_00_7.qhc"));
        QVERIFY2(!message.contains(cFileLocations::HelpFilePath()), qPrintable(message));
        QCOMPARE(dialogs.at(0).at(1).toBool(), false);
        QVERIFY(!manager.HelpViewer() || manager.HelpViewer()->state() == QProcess::NotRunning);
    }
};

ZRM_TEST_MAIN(tst_HelpViewer)

} // namespace ZRM_TOPIC

#include "tst_helpviewer.moc"
