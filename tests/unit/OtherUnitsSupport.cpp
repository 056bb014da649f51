/*
 * Runs unit programs as child processes on loopback addresses and feeds a local finder with
 * hand-made announcements. Start picks one port for the whole set, gives each child a data folder
 * and lets StartChild read the child's output until it reports READY, ERROR or its end. Stop and
 * Restart then work on single children, which keep their address, port and folder. The finder half
 * is separate: Announce sends datagrams, and WaitForUnit runs the event loop until the finder has
 * taken them in.
 */
#include "OtherUnitsSupport.h"

#include "cMultiUnitFinder.h"
#include "cNetworkConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <sys/types.h>

namespace
{
constexpr int PORT_ATTEMPTS = 5;

// A TCP port free on every IPv4 address at the moment of asking.
quint16 FreeTCPPort()
{
    // The probe closes on return, so another process may take the port before a child listens on
    // it; Start therefore retries. Binding to every IPv4 address rules out a port already in use
    // on just one of the children's addresses. 0 means failure.
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, 0) ? probe.serverPort() : 0;
}

quint16 FreeUDPPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(QHostAddress::Any), 0) ? probe.localPort() : 0;
}

// processEvents returns as soon as nothing is pending, so the time given is an upper limit and not
// a wait. The short sleep keeps an idle polling loop from taking a whole core.
void SpinFor(int milliseconds)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, milliseconds);
    QThread::msleep(1);
}
} // namespace

// Members are destroyed in reverse order, so mProcess goes before mData and the folder is not
// removed under a live process.
struct cOtherUnits::sChild {
    QString mName;
    QString mAddress;
    QTemporaryDir mData;
    QProcess mProcess;
    QByteArray mOutput;
};

cOtherUnits::cOtherUnits(const QString& hostProgram)
    : mHostProgram(hostProgram)
{
}

// Must be defined here, where sChild is complete, because the vector's unique_ptrs delete it.
cOtherUnits::~cOtherUnits()
{
    KillAll();
}

QString cOtherUnits::Address(int index)
{
    return QStringLiteral("127.0.0.%1").arg(index + 2);
}

QString cOtherUnits::Name(int index) const
{
    return index >= 0 && index < Count() ? mChildren[size_t(index)]->mName : QString();
}

QString cOtherUnits::DataFolder(int index) const
{
    return index >= 0 && index < Count() ? mChildren[size_t(index)]->mData.path() : QString();
}

// Reading drains the process's buffer, so the text is gathered in mOutput and each call returns
// everything since the child was last started.
QByteArray cOtherUnits::Output(int index)
{
    if (index < 0 || index >= Count())
        return QByteArray();
    sChild& child = *mChildren[size_t(index)];
    child.mOutput += child.mProcess.readAllStandardOutput();
    return child.mOutput;
}

bool cOtherUnits::WriteUnitName(const QString& dataRoot, const QString& name)
{
    // The unit's persistent data lie in "PersistentData/Unit" of its root.
    const QString folder = QDir(dataRoot).filePath(QStringLiteral("PersistentData/Unit"));
    if (!QDir().mkpath(folder))
        return false;
    QFile file(QDir(folder).filePath(QStringLiteral("UnitName.dat")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    return file.write(name.toLatin1()) == name.toLatin1().size();
}

void cOtherUnits::KillAll()
{
    for (std::unique_ptr<sChild>& child : mChildren) {
        if (child->mProcess.state() != QProcess::NotRunning) {
            child->mProcess.kill();
            child->mProcess.waitForFinished(WAIT_MS);
        }
    }
}

bool cOtherUnits::StartChild(sChild& child)
{
    // Without this, a restarted child would count as ready at once on the READY line of its
    // earlier run.
    child.mOutput.clear();
    child.mProcess.setProcessChannelMode(QProcess::MergedChannels);
    // The children are not under test: under the race checker they report
    // what they find without stopping.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Appended last so that these settings override earlier ones in the variable. The zero exit
    // code keeps a race report from making Stop see a failed exit.
    if (environment.contains("TSAN_OPTIONS"))
        environment.insert("TSAN_OPTIONS", environment.value("TSAN_OPTIONS") + ":halt_on_error=0:exitcode=0");
    child.mProcess.setProcessEnvironment(environment);
    child.mProcess.start(mHostProgram, {"serve", "--listen", child.mAddress, "--port", QString::number(mPort),
                                        "--midi-port", "0", "--data", child.mData.path()});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < WAIT_MS) {
        child.mProcess.waitForReadyRead(100);
        child.mOutput += child.mProcess.readAllStandardOutput();
        // The whole output is split again each round, so a marker that arrives in two pieces is
        // still found. This comes before the state check, so a child that printed ERROR and ended
        // is reported with its own line.
        for (const QByteArray& line : child.mOutput.split('\n')) {
            if (line.startsWith("READY\t"))
                return true;
            if (line.startsWith("ERROR\t")) {
                mError = QString::fromLatin1(line);
                child.mProcess.waitForFinished(WAIT_MS);
                return false;
            }
        }
        if (child.mProcess.state() == QProcess::NotRunning) {
            mError = QStringLiteral("%1 ended before it was ready").arg(child.mName);
            return false;
        }
    }
    // The child is still running here; Start ends it through KillAll.
    mError = QStringLiteral("%1 was not ready in time").arg(child.mName);
    return false;
}

bool cOtherUnits::Start(const QStringList& names)
{
    KillAll();
    mChildren.clear();
    for (int attempt = 0; attempt < PORT_ATTEMPTS; ++attempt) {
        // All children share one port, so a failure of one discards the whole set, folders
        // included, and the next attempt begins with a new port.
        KillAll();
        mChildren.clear();
        mPort = FreeTCPPort();
        if (mPort == 0) {
            mError = QStringLiteral("no free TCP port");
            continue;
        }
        bool all = true;
        for (int i = 0; i < names.size() && all; ++i) {
            std::unique_ptr<sChild> child(new sChild);
            child->mName = names[i];
            child->mAddress = Address(i);
            if (!child->mData.isValid() || !WriteUnitName(child->mData.path(), child->mName)) {
                mError = QStringLiteral("cannot make the data folder of %1").arg(child->mName);
                // Another port would not help here, so this does not use up the remaining
                // attempts.
                return false;
            }
            // Stored before it is started, so that KillAll reaches it even when the start fails.
            mChildren.push_back(std::move(child));
            all = StartChild(*mChildren.back());
        }
        if (all)
            return true;
    }
    KillAll();
    return false;
}

bool cOtherUnits::Stop(int index)
{
    if (index < 0 || index >= Count())
        return false;
    QProcess& process = mChildren[size_t(index)]->mProcess;
    if (process.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(WAIT_MS)) {
        process.kill();
        process.waitForFinished(WAIT_MS);
        return false;
    }
    Output(index);
    // A child that the signal itself ends counts as a crash exit; only one that handles SIGTERM
    // and returns 0 gives true.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Refuses a child that is still running. It does not try another port, since the other children
// stay on the shared one.
bool cOtherUnits::Restart(int index)
{
    if (index < 0 || index >= Count() || mChildren[size_t(index)]->mProcess.state() != QProcess::NotRunning)
        return false;
    return StartChild(*mChildren[size_t(index)]);
}

// Call it after Start, which may choose a different port each time.
void cOtherUnits::UseChildrenPort(cNetworkConnection* network) const
{
    if (network)
        network->SetTCPPort(mPort);
}

// ----------------------------------------------------------- cTestUnitFinder

cTestUnitFinder::cTestUnitFinder(const QStringList& findStrings)
{
    mPort = FreeUDPPort();
    // The find port serves broadcasters only, and this finder starts none.
    mFinder.reset(new cMultiUnitFinder(nullptr, mPort, mPort, false));
    for (const QString& findString : findStrings)
        mFinder->StartFindingUnits(findString, false);
    mPrevious = gMultiUnitFinder;
    gMultiUnitFinder = mFinder.get();
}

cTestUnitFinder::~cTestUnitFinder()
{
    // Restores the old finder only if this one is still installed, so a finder installed later is
    // left in place. This precedes the reset so that the global does not point to a deleted
    // object.
    if (gMultiUnitFinder == mFinder.get())
        gMultiUnitFinder = mPrevious;
    mFinder.reset();
}

bool cTestUnitFinder::Announce(const QString& address, const QString& name, const QString& findString,
                               const QString& information)
{
    // The literal's own terminator is not copied, hence the explicit NULs. With the default find
    // string, name "A" and no information, the datagram has 8 + 14 + 2 + 1 = 25 bytes.
    QByteArray datagram("TB_UFV2");
    datagram.append('\0').append(findString.toLatin1()).append('\0');
    datagram.append(name.toLatin1()).append('\0').append(information.toLatin1()).append('\0');
    QUdpSocket sender;
    // The bound address becomes the datagram's source, which is what WaitForUnit compares with the
    // listed unit.
    if (!sender.bind(QHostAddress(address), 0))
        return false;
    return sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), mPort) == datagram.size();
}

bool cTestUnitFinder::WaitForUnit(const QString& address, const QString& name, const QString& findString)
{
    QElapsedTimer timer;
    timer.start();
    const QHostAddress wanted(address);
    while (timer.elapsed() < cOtherUnits::WAIT_MS) {
        for (const sUnit& unit : mFinder->GetFoundUnits())
            if (unit.mAddress == wanted && unit.mName == name && unit.mFindString == findString)
                return true;
        SpinFor(10);
    }
    return false;
}

// Sends everything before waiting, so one run of the event loop can take in several announcements.
// The time limit applies to each unit, not to the whole set.
bool cTestUnitFinder::AnnounceAll(const cOtherUnits& units)
{
    for (int i = 0; i < units.Count(); ++i)
        if (!Announce(cOtherUnits::Address(i), units.Name(i)))
            return false;
    for (int i = 0; i < units.Count(); ++i)
        if (!WaitForUnit(cOtherUnits::Address(i), units.Name(i)))
            return false;
    return true;
}

void cTestUnitFinder::ExpireAll()
{
    // Datagrams already waiting are taken first, so none arrives after.
    QCoreApplication::processEvents();
    // Steps the finder by hand, so units expire without real time passing.
    for (int i = 0; i < cMultiUnitFinder::UNIT_TIME_TO_LIVE; ++i)
        mFinder->TimerFired();
}
