#pragma once
// One entry of an event-log list as QML sees it: a copy of the event, the
// log it came from, and whether it is the marker that hides what came
// before it.

#include "sTraceEvent.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class cEventLogItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QDateTime date READ date CONSTANT)
    Q_PROPERTY(int level READ level CONSTANT)
    Q_PROPERTY(bool error READ error CONSTANT)
    Q_PROPERTY(bool notification READ notification CONSTANT)
    Q_PROPERTY(bool old READ old CONSTANT)
    Q_PROPERTY(bool isUnitEvent READ isUnitEvent CONSTANT)
public:
    cEventLogItem(const sTraceEvent& event, bool unitEvent, QObject* parent = nullptr);

    QString text() const { return QString::fromUtf8(mEvent.mText); }
    QDateTime date() const { return mEvent.mTime; }
    int level() const { return int(mEvent.mLevel); }
    bool error() const;
    bool notification() const;
    bool old() const { return mEvent.IsOld(); }
    bool isUnitEvent() const { return mUnitEvent; }
    bool IsMarker() const { return mMarker; }
    const sTraceEvent& Event() const { return mEvent; }

private:
    sTraceEvent mEvent;
    bool mUnitEvent;
    bool mMarker;
};
