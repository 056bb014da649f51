#pragma once
// A `zrm-host serve` child with a data folder of its own, and its resident
// memory, for the tests that drive the served unit from outside. The topic
// defines ZRM_HOST_PROGRAM (the tool's path).

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

// The child's resident set now and at its peak, in MB, from
// /proc/PID/status; -1 when unreadable.
inline void ResidentMegabytes(qint64 pid, int& now, int& peak)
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

// A served unit in its own process with a data folder of its own. What it
// writes goes to files there: a pipe nobody reads while a test waits on a
// socket would fill, and the server would stop at its next line.
struct sServer {
    explicit sServer(const QString& data, const QStringList& more = {})
        : mOutputPath(data + "/serve-output.txt")
    {
        mProcess.setStandardOutputFile(mOutputPath);
        mProcess.setStandardErrorFile(data + "/serve-traces.txt");
        mProcess.start(ZRM_HOST_PROGRAM, QStringList{"serve", "--port", "0", "--data", data} + more);
    }
    ~sServer()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }
    // What it wrote on its standard output so far.
    QByteArray Output() const
    {
        QFile file(mOutputPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The port of the READY line, 0 when none came within the bound.
    quint16 Port()
    {
        QElapsedTimer timer;
        timer.start();
        while (mPort == 0 && timer.elapsed() < 60000 && mProcess.state() != QProcess::NotRunning) {
            mProcess.waitForFinished(100);
            mOutput = Output();
            for (const QByteArray& line : mOutput.split('\n'))
                if (line.startsWith("READY\t"))
                    mPort = quint16(line.mid(6).trimmed().toUInt());
        }
        return mPort;
    }
    // The port of the MIDI line, which a child started with --midi-port
    // prints before READY; 0 when none came.
    quint16 MidiPort()
    {
        Port();
        for (const QByteArray& line : mOutput.split('\n'))
            if (line.startsWith("MIDI\t"))
                return quint16(line.mid(5).trimmed().toUInt());
        return 0;
    }
    // Sends SIGTERM; the exit code, or -1 when it did not end in the bound.
    int Terminate()
    {
        ::kill(pid_t(mProcess.processId()), SIGTERM);
        if (!mProcess.waitForFinished(60000))
            return -1;
        mOutput = Output();
        return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -1;
    }
    const QString mOutputPath;
    QProcess mProcess;
    QByteArray mOutput;
    quint16 mPort = 0;
};
