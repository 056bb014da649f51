#include "AppTestSupport.h"

#include <QRegularExpression>

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>

void cOfflineManagerServices::SetConnectedUnitPath(char* destination, const char* objectName)
{
    // The destination must have room for PATH_SIZE bytes; a longer name is cut and still
    // null-terminated.
    snprintf(destination, PATH_SIZE, "%s", objectName);
}

void cOfflineManagerServices::SetIsBusy(bool busy)
{
    mBusy = busy;
    // Each call is logged, even one that leaves mBusy unchanged.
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
    // Indices must lie in 0 to 31. Pairs({0, 5}) gives 32 flags with only 0 and 5 true.
    for (int k : stereo)
        pairs[k] = true;
    return pairs;
}

QList<int> Ways(std::initializer_list<std::pair<int, int>> ways)
{
    QList<int> list;
    for (int z = 0; z < 64; ++z)
        list << 0;
    // Zones must lie in 0 to 63; if one is listed twice, the later count wins.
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
    // Keeps the child's error output out of the stream searched for the READY line.
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    mProcess.start(program, {"serve", "--port", QString::number(port), "--data", dataRoot});
    QElapsedTimer timer;
    timer.start();
    // A loaded machine may start the child slowly: a quiet second is no
    // reason to give up while it still runs.
    while (mPort == 0 && timer.elapsed() < 60000
           && (mProcess.state() != QProcess::NotRunning || mProcess.canReadLine())) {
        // Waits only when no whole line is buffered, and for a second at most, so the loop's
        // conditions are tested again regularly.
        if (!mProcess.canReadLine())
            mProcess.waitForReadyRead(1000);
        while (mProcess.canReadLine()) {
            const QByteArray line = mProcess.readLine().trimmed();
            // The prefix is six bytes long, so "READY\t4711" gives 4711. A number that doesn't
            // parse gives 0, and the wait goes on.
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
    // Ends the child without the polite terminate the destructor tries first; mPort keeps its old
    // value.
    mProcess.kill();
    mProcess.waitForFinished();
}

QSet<int> PresetsNamed(const QString& row)
{
    QSet<int> presets;
    const QRegularExpression from("presets? \\d|the current settings");
    const int start = row.indexOf(from);
    if (start < 0)
        return presets;
    // Cuts at the first colon after the list begins, so numbers in the rest of the row aren't
    // taken for presets.
    QString list = row.mid(start).section(':', 0, 0);
    if (list.contains("the current settings"))
        presets << 0xFFFF;
    list.remove(QRegularExpression("^presets? "));
    const QRegularExpression item("^(\\d+)(?:-(\\d+))?$");
    // "presets 1-3, 12 and 40" splits into "1-3", "12" and "40" and yields 1, 2, 3, 12 and 40.
    // Only the first word of a part is matched, so words after a number are ignored, and "the
    // current settings" is skipped here, having been added above.
    for (QString part : list.split(QRegularExpression(",| and "), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = item.match(part.trimmed().section(' ', 0, 0));
        if (!match.hasMatch())
            continue;
        const int first = match.captured(1).toInt();
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        for (int n = first; n <= last; ++n)
            presets << n;
    }
    return presets;
}
