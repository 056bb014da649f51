#pragma once
// A net object carrying one text on parameter 4096. The text is written by
// the syscall thread (received messages) and by the GUI thread (sends), so
// the object keeps its copy under its own mutex, taken only around the
// comparison and the copy. Lock order: the text mutex is released before
// the dispatch lock is taken.

#include "cNetObject.h"

#include <QMutex>
#include <QObject>
#include <QString>

class cStringNetObject : public QObject, public cNetObject
{
    Q_OBJECT
public:
    explicit cStringNetObject(const char* name);
    ~cStringNetObject() override;

    // GUI thread: stores the text and, when it differs from the stored one,
    // informs the subscribers of parameter 4096 under the dispatch lock.
    void SendStringMessage(const QString& text);
    QString Text() const;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

signals:
    // A new text arrived from the network (syscall thread).
    void StringChanged(QString String);

private:
    // Payload: the text as UTF-8, then a zero byte; length = bytes + 1.
    static void FillTextMessage(cTBNetMessage& message, const QString& text);

    mutable QMutex mTextMutex;
    QString mText;
    cTBNetMessage mOutMessage;
};
