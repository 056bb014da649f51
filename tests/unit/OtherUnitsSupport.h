#pragma once
// Other units on a test's loopback LAN.
//
// cOtherUnits runs `zrm-host serve` children, each with a data folder of
// its own whose unit-name file gives its name, the i-th served on
// 127.0.0.(2 + i), all at one free TCP port. Nothing binds the product's
// fixed ports: each child gets --midi-port 0, and a child served on one
// address takes free UDP ports for its connections. The test process
// reaches a child by address ("127.0.0.2/Unit Scene Manager") once its own
// outgoing TBNet port is the children's (UseChildrenPort).
//
// cTestUnitFinder is a unit finder on a free announcement port, installed
// as gMultiUnitFinder while it lives, that learns the children from
// announcement datagrams the test sends from their addresses; names then
// resolve to addresses as on a real LAN.
//
// Threads: both live on the test's thread. The finder reads its datagrams
// through that thread's event loop, so its waits spin the loop.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;
class cMultiUnitFinder;
class cNetworkConnection;

class cOtherUnits
{
public:
    static constexpr int WAIT_MS = 60000;
    static constexpr const char* FIND_STRING = "Tamarind Find";

    // hostProgram: the path of zrm-host (the tests' ZRM_HOST_PROGRAM).
    explicit cOtherUnits(const QString& hostProgram);
    // Kills every child still running and waits for it.
    ~cOtherUnits();

    // Starts one child per name, the i-th on 127.0.0.(2 + i), each with a
    // fresh data folder naming it, and waits until each is listening. A
    // port taken meanwhile on one of the addresses makes it try another.
    // False, with Error() set, when they could not all start.
    bool Start(const QStringList& names);

    quint16 Port() const { return mPort; }
    int Count() const { return int(mChildren.size()); }
    // "127.0.0.2" for index 0, and so on.
    static QString Address(int index);
    QString Name(int index) const;
    // The child's data root (its --data).
    QString DataFolder(int index) const;
    // What the child printed so far (READY and trace lines).
    QByteArray Output(int index);
    QString Error() const { return mError; }

    // SIGTERM, then waits; true when it ended with status 0.
    bool Stop(int index);
    // Starts a stopped child again on its address, port and data folder.
    bool Restart(int index);

    // Points network's outgoing TBNet connections at the children's port.
    void UseChildrenPort(cNetworkConnection* network) const;

    // Writes the unit-name file of a unit data root (what --data is given).
    static bool WriteUnitName(const QString& dataRoot, const QString& name);

private:
    struct sChild;
    bool StartChild(sChild& child);
    void KillAll();

    QString mHostProgram;
    quint16 mPort = 0;
    std::vector<std::unique_ptr<sChild>> mChildren;
    QString mError;
};

class cTestUnitFinder
{
public:
    // A finder without timer and broadcasters on a free announcement port,
    // listening for findStrings, installed as gMultiUnitFinder (the previous
    // value comes back at destruction). Make it before the objects that
    // resolve names through it.
    explicit cTestUnitFinder(const QStringList& findStrings = {QString::fromLatin1(cOtherUnits::FIND_STRING)});
    ~cTestUnitFinder();

    cMultiUnitFinder* Finder() const { return mFinder.get(); }
    quint16 Port() const { return mPort; }

    // Sends one announcement ("TB_UFV2", find string, name, information,
    // each NUL-terminated) from a UDP socket bound to address to the
    // finder's port; true when it was sent.
    bool Announce(const QString& address, const QString& name,
                  const QString& findString = QString::fromLatin1(cOtherUnits::FIND_STRING),
                  const QString& information = QString());
    // Announces every child of units under its name, and waits until the
    // finder lists them all.
    bool AnnounceAll(const cOtherUnits& units);
    // Spins the event loop until the finder lists a unit of that name at
    // that address and find string (WAIT_MS bound).
    bool WaitForUnit(const QString& address, const QString& name,
                     const QString& findString = QString::fromLatin1(cOtherUnits::FIND_STRING));
    // Forgets every unit, as when they all fall silent: steps the finder's
    // period past the units' time to live.
    void ExpireAll();

private:
    std::unique_ptr<cMultiUnitFinder> mFinder;
    cMultiUnitFinder* mPrevious = nullptr;
    quint16 mPort = 0;
};
