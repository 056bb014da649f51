#include "AppTestSupport.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>

void cOfflineManagerServices::SetConnectedUnitPath(char* destination, const char* objectName)
{
    snprintf(destination, PATH_SIZE, "%s", objectName);
}

void cOfflineManagerServices::SetIsBusy(bool busy)
{
    mBusy = busy;
    mJournal << (busy ? "busy" : "idle");
}

void cOfflineManagerServices::CheckUnitTimeAutoSync()
{
    mJournal << "check";
}

QList<bool> Pairs(std::initializer_list<int> stereo)
{
    QList<bool> pairs;
    for (int k = 0; k < 32; ++k)
        pairs << false;
    for (int k : stereo)
        pairs[k] = true;
    return pairs;
}

QList<int> Ways(std::initializer_list<std::pair<int, int>> ways)
{
    QList<int> list;
    for (int z = 0; z < 64; ++z)
        list << 0;
    for (const auto& w : ways)
        list[w.first] = w.second;
    return list;
}

sAudioSource Source(ULONG type, int number)
{
    sAudioSource source;
    source.mSourceType = type;
    source.mSourceNumber = UWORD(number);
    return source;
}

cUnitHost::cUnitHost(const QString& program, const QString& dataRoot, quint16 port)
{
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    mProcess.start(program, {"serve", "--port", QString::number(port), "--data", dataRoot});
    QElapsedTimer timer;
    timer.start();
    // A loaded machine may start the child slowly: a quiet second is no
    // reason to give up while it still runs.
    while (mPort == 0 && timer.elapsed() < 60000
           && (mProcess.state() != QProcess::NotRunning || mProcess.canReadLine())) {
        if (!mProcess.canReadLine())
            mProcess.waitForReadyRead(1000);
        while (mProcess.canReadLine()) {
            const QByteArray line = mProcess.readLine().trimmed();
            if (line.startsWith("READY\t"))
                mPort = quint16(line.mid(6).toUInt());
        }
    }
}

cUnitHost::~cUnitHost()
{
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.terminate();
        if (!mProcess.waitForFinished(10000)) {
            mProcess.kill();
            mProcess.waitForFinished();
        }
    }
}

void cUnitHost::Kill()
{
    mProcess.kill();
    mProcess.waitForFinished();
}
