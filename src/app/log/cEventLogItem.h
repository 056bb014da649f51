#pragma once
// One entry of an event-log list as QML sees it: what a page and the text
// report show of the event (its text held as a string of its own length,
// not the event's fixed text buffer), the log it came from, and whether it
// is the marker that hides what came before it.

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
    Q_PROPERTY(QString line READ line CONSTANT)
    Q_PROPERTY(QString originLine READ originLine CONSTANT)
public:
    // What an entry holds besides its text.
    struct sContent {
        QDateTime mTime;
        EventLogger::eEventLogLevel mLevel;
        bool mOld;
        bool mUnitEvent;
        bool mMarker;
    };

    cEventLogItem(const sTraceEvent& event, bool unitEvent, QObject* parent = nullptr);
    // An entry made again from what another held; the text is copied.
    cEventLogItem(const sContent& content, const QChar* text, int textSize, QObject* parent);

    sContent Content() const { return {mTime, mLevel, mOld, mUnitEvent, mMarker}; }

    QString text() const { return mText; }
    QDateTime date() const { return mTime; }
    int level() const { return int(mLevel); }
    bool error() const;
    bool notification() const;
    bool old() const { return mOld; }
    bool isUnitEvent() const { return mUnitEvent; }
    // The row a log page shows: " <short date> <short time>: <text>" (an
    // error's text without the source location it is stored with), and
    // with the log it came from (": [UNIT] " or ": [MNGR] ") for the
    // combined log. Made on the first read and kept: every log page reads
    // each of its rows again whenever an entry comes, and a string made in
    // the page's script for each read would stay on the heap until the
    // script engine next collects.
    QString line() const;
    QString originLine() const;
    bool IsMarker() const { return mMarker; }

private:
    QDateTime mTime;
    QString mText;
    EventLogger::eEventLogLevel mLevel;
    bool mOld;
    bool mUnitEvent;
    bool mMarker;
    mutable QString mLine;
    mutable QString mOriginLine;
};
