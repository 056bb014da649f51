#pragma once
// The wait cursor over work the user asked for that holds the GUI thread
// for longer than a frame (a page or sub-page made on its first show).
// Asked for just before the work starts: the window system shows an
// override cursor at once, with no repaint of ours, so it shows while the
// work runs. It goes with the first frame the window swaps after the work,
// or after RELEASE_FALLBACK_MS when no frame comes (a window not exposed).
//
// QML: the singleton BusyCue of module Tamarind 1.0,
// `BusyCue.holdUntilNextFrame(anyItemOfTheWindow)`. GUI thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QQmlEngine;
class QJSEngine;
class QQuickItem;
class QQuickWindow;

class cBusyCue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool held READ held NOTIFY heldChanged)
public:
    static constexpr int RELEASE_FALLBACK_MS = 3000;

    explicit cBusyCue(QObject* parent = nullptr);
    ~cBusyCue() override;

    // The application's one cue (made on first use, owned by C++).
    static cBusyCue* Instance();
    static QObject* SingletonProvider(QQmlEngine*, QJSEngine*);
    static void RegisterType();

    // Shows the wait cursor now; a second call while held only moves the
    // release to the frame after the newest work. An item not in a window
    // is released by the fallback alone.
    Q_INVOKABLE void holdUntilNextFrame(QQuickItem* item);
    bool held() const { return mHeld; }

signals:
    void heldChanged();

private:
    // Back in the event loop, the work is done: the next swapped frame
    // shows its result.
    void WaitForFrame();
    void Release();

    bool mHeld = false;
    QPointer<QQuickWindow> mWindow;
    QMetaObject::Connection mFrameConnection;
    QTimer mFallback;
};
