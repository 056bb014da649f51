#pragma once
// A served unit ("zrm-host serve") in a child process of a test, driven
// from outside over loopback, and its resident memory.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

// The child's resident set now and at its peak, in MB, from
// /proc/PID/status; -1 when unreadable.
inline void ServedResidentMegabytes(qint64 pid, int& now, int& peak)
{
    now = peak = -1;
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "VmRSS:")
            now = int(words[1].toLongLong() / 1024);
        if (words.size() >= 2 && words[0] == "VmHWM:")
            peak = int(words[1].toLongLong() / 1024);
    }
}

// The unit served by program in its own process with a data folder of
// its own. What it writes goes to files there: a pipe nobody reads while a
// test waits on a socket would fill, and the server would stop at its next
// line.
class cServedUnit
{
public:
    cServedUnit(const QString& program, const QString& data, const QStringList& more = {})
        : mOutputPath(data + "/serve-output.txt")
    {
        mProcess.setStandardOutputFile(mOutputPath);
        mProcess.setStandardErrorFile(data + "/serve-traces.txt");
        mProcess.start(program, QStringList{"serve", "--port", "0", "--data", data} + more);
    }
    ~cServedUnit()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }
    cServedUnit(const cServedUnit&) = delete;
    cServedUnit& operator=(const cServedUnit&) = delete;

    // The port of the READY line, 0 when none came within the bound.
    quint16 Port()
    {
        QElapsedTimer timer;
        timer.start();
        while (mPort == 0 && timer.elapsed() < 60000 && mProcess.state() != QProcess::NotRunning) {
            mProcess.waitForFinished(100);
            QFile file(mOutputPath);
            const QByteArray output = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            for (const QByteArray& line : output.split('\n'))
                if (line.startsWith("READY\t"))
                    mPort = quint16(line.mid(6).trimmed().toUInt());
        }
        return mPort;
    }
    qint64 Pid() const { return mProcess.processId(); }
    // Sends SIGTERM; the exit code, or -1 when it did not end in the bound.
    int Terminate()
    {
        ::kill(pid_t(mProcess.processId()), SIGTERM);
        if (!mProcess.waitForFinished(60000))
            return -1;
        return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -1;
    }

private:
    const QString mOutputPath;
    QProcess mProcess;
    quint16 mPort = 0;
};
