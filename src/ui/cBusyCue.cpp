/*
 * Puts up a wait cursor and takes it down at the next frame or at the fallback timeout, whichever
 * comes first. A hold passes through the event loop to WaitForFrame, which ties Release to the
 * window's swap. Qt stacks override cursors, so mHeld keeps each push matched by one pop.
 */
#include "cBusyCue.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

cBusyCue::cBusyCue(QObject* parent)
    : QObject(parent)
{
    mFallback.setSingleShot(true);
    mFallback.setInterval(RELEASE_FALLBACK_MS);
    connect(&mFallback, &QTimer::timeout, this, &cBusyCue::Release);
}

cBusyCue::~cBusyCue()
{
    // A cursor still held would otherwise outlive the cue.
    Release();
}

cBusyCue* cBusyCue::Instance()
{
    static cBusyCue* instance = new cBusyCue(qApp);
    return instance;
}

QObject* cBusyCue::SingletonProvider(QQmlEngine*, QJSEngine*)
{
    cBusyCue* cue = Instance();
    QQmlEngine::setObjectOwnership(cue, QQmlEngine::CppOwnership);
    return cue;
}

void cBusyCue::RegisterType()
{
    qmlRegisterSingletonType<cBusyCue>("Tamarind", 1, 0, "BusyCue", &cBusyCue::SingletonProvider);
}

void cBusyCue::holdUntilNextFrame(QQuickItem* item)
{
    if (!mHeld) {
        mHeld = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        emit heldChanged();
    }
    // Clears the earlier wait, so that WaitForFrame connects afresh to this item's window.
    QObject::disconnect(mFrameConnection);
    mFrameConnection = {};
    mWindow = item ? item->window() : nullptr;
    mFallback.start();
    // A zero-time timer runs once the caller's work has returned to the
    // event loop; a frame swapped before then may show the old page.
    QTimer::singleShot(0, this, &cBusyCue::WaitForFrame);
}

void cBusyCue::WaitForFrame()
{
    // Repeated holds queue several calls; the first connects and the others stop here.
    if (!mHeld || !mWindow || mFrameConnection)
        return;
    // Queued: the threaded render loop swaps on its own thread.
    mFrameConnection = connect(mWindow, &QQuickWindow::frameSwapped, this, &cBusyCue::Release,
                               Qt::QueuedConnection);
    // An idle window may swap no frame unless it is asked to.
    mWindow->update();
}

void cBusyCue::Release()
{
    QObject::disconnect(mFrameConnection);
    mFrameConnection = {};
    mFallback.stop();
    if (!mHeld)
        return;
    mHeld = false;
    QGuiApplication::restoreOverrideCursor();
    emit heldChanged();
}
