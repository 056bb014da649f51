#pragma once
// The application's view of the connected unit's clock ("SM DateTime
// Manager"). It finds the unit's "Date Time Manager", asks it for the time
// (257) once when found and every 200 ms while live updates are on, and
// sets it (256, then 257 so the reply shows the time just set). The first
// reply of a connection starts the manager's clock check; each later one
// ends the busy state that setting the time began. A reply that was not
// asked for, or shorter than 7 bytes, is dropped.
//
// Threads: EntrypointMessage and FoundObject run on the syscall thread and
// only send and emit the queued InternalUnitDateReceivedSignal; the rest
// runs on the GUI thread.

#include "cSeekObject.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

class cSystemManagerServices;

class cDateTimeUIManager : public QObject, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(int year READ year NOTIFY timeChanged)
    Q_PROPERTY(int month READ month NOTIFY timeChanged)
    Q_PROPERTY(int day READ day NOTIFY timeChanged)
    Q_PROPERTY(int hour READ hour NOTIFY timeChanged)
    Q_PROPERTY(int minute READ minute NOTIFY timeChanged)
    Q_PROPERTY(int second READ second NOTIFY timeChanged)
    Q_PROPERTY(QString localTimeString READ localTimeString NOTIFY timeChanged)
    Q_PROPERTY(QString unitTimeString READ unitTimeString NOTIFY timeChanged)
    Q_PROPERTY(bool liveUpdatesActive READ liveUpdatesActive WRITE setLiveUpdatesActive NOTIFY liveUpdatesActiveChanged)
public:
    static constexpr UWORD M_SET_DATE_TIME = 256;
    static constexpr UWORD M_GET_DATE_TIME = 257;
    static constexpr int DATE_TIME_BYTES = 7;
    static constexpr int POLL_INTERVAL_MS = 200;

    explicit cDateTimeUIManager(cSystemManagerServices& manager);
    ~cDateTimeUIManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    int year() const { return mYear; }
    int month() const { return mMonth; }
    int day() const { return mDay; }
    int hour() const { return mHour; }
    int minute() const { return mMinute; }
    int second() const { return mSecond; }
    QString localTimeString() const;
    QString unitTimeString() const;
    bool liveUpdatesActive() const { return mTimer->isActive(); }
    void setLiveUpdatesActive(bool active);

    Q_INVOKABLE void setUnitDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second);
    Q_INVOKABLE void adjustUnitTimeByHours(int Hours);

    bool IsUnitObjectFound() const { return mUnitHandle.load() != INVALID_HANDLE; }

    // Unregisters now (under the dispatch lock) and deletes later on this
    // object's thread.
    void UnregisterAndDeleteLater();

public slots:
    void requestUpdatedTime();

signals:
    void timeChanged();
    void liveUpdatesActiveChanged();
    void InternalUnitDateReceivedSignal(int Year, int Month, int Day, int Hour, int Minute, int Second);

private slots:
    void InternalUnitDateReceivedSlot(int Year, int Month, int Day, int Hour, int Minute, int Second);

private:
    // Under the dispatch lock or on the syscall thread.
    void SendToUnit(UWORD method, const cTBNetMessage* payload = nullptr);

    cSystemManagerServices& mManager;
    std::atomic<UWORD> mUnitConnectionId{INVALID_CONNECTION};
    std::atomic<UWORD> mUnitHandle{INVALID_HANDLE};
    std::atomic<bool> mAwaitingReply{false};
    bool mFirstReply = true;
    int mYear = 0, mMonth = 0, mDay = 0, mHour = 0, mMinute = 0, mSecond = 0;
    QTimer* mTimer;
};
