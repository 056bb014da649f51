/*
 * Drives page tests through their life: start-up, offline connection, QML engine set-up, image
 * grabs and an ordered shutdown. cPageTestSetup owns the start-up and the trace recorder and lends
 * pointers to both to the published support object, which answers the QML's questions through
 * them. Publish must run before the application and engine callbacks, since those use the stored
 * object and name. Waiting is done by running the event loop up to a common time limit.
 */
#include "PageTestSupport.h"

#include "QPainterPathWrapper.h"
#include "TraceRecorder.h"

#include "shell/cSystemManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>

#include <memory>

namespace
{
constexpr int WAIT_MS = 60000;
} // namespace

void ConnectOffline(cSystemManager& manager, const std::function<bool()>& built,
                    const std::function<void()>& onBuilt)
{
    // The connection is known only after connect returns, so the slot shares a holder through
    // which it can disconnect itself.
    auto hook = std::make_shared<QMetaObject::Connection>();
    *hook = QObject::connect(&manager, &cSystemManager::selectedInputChanged, &manager, [hook, built, onBuilt] {
        if (!built())
            return;
        // Disconnected before the callback, so a further selectedInputChanged raised inside
        // onBuilt cannot run it twice.
        QObject::disconnect(*hook);
        onBuilt();
    });
    manager.runOffline();
    // On timeout the macro records a failure and returns from this function alone; the caller
    // carries on.
    QTRY_VERIFY_WITH_TIMEOUT(manager.connectedToUnit(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isBusy(), WAIT_MS);
    // Covers the case where built() never held; after the slot has fired this does nothing.
    QObject::disconnect(*hook);
}

void DisconnectOffline(cSystemManager& manager)
{
    manager.disconnectFromUnit();
    QTRY_VERIFY_WITH_TIMEOUT(!manager.connectedToUnit(), WAIT_MS);
}

cPageTestSetup::cPageTestSetup()
{
    mStartup.PrepareApplication();
}

cPageTestSetup::~cPageTestSetup() = default;

void cPageTestSetup::applicationAvailable()
{
    mStartup.Start();
    InstallQmlWarningCounter();
    mTraces = std::make_unique<cTraceRecorder>();
    if (auto* page = qobject_cast<cPageSupport*>(mSupport))
        page->mTraces = mTraces.get();
}

void cPageTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    mStartup.SetUpEngine(*engine);
    engine->rootContext()->setContextProperty(mContextName, mSupport);
}

void cPageTestSetup::cleanupTestCase()
{
    // The support object lets go while the unit runs, then loses its recorder pointer, so
    // errorTraces answers -1 from here on. The recorder is uninstalled before the shutdown.
    ReleaseSupport();
    if (auto* page = qobject_cast<cPageSupport*>(mSupport))
        page->mTraces = nullptr;
    if (mTraces)
        mTraces->Uninstall();
    mStartup.Shutdown();
}

void cPageTestSetup::Publish(const QString& contextName, QObject* support)
{
    mContextName = contextName;
    mSupport = support;
    if (auto* page = qobject_cast<cPageSupport*>(support))
        page->mCarryStartup = &mStartup;
}

void cPageSupport::markSettingsCarry()
{
    if (mCarryStartup && mCarryStartup->Manager())
        mCarryMark = MarkSettingsCarry(*mCarryStartup->Manager());
}

bool cPageSupport::settingsCarried() const
{
    // Without a start-up or manager nothing can be pending, so a waiting test is not held up.
    return !mCarryStartup || !mCarryStartup->Manager()
           || !SettingsCarryPending(*mCarryStartup->Manager(), mCarryMark);
}

QImage GrabItem(QQuickItem* item)
{
    if (!item)
        return QImage();
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    if (!grab)
        return QImage();
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, grab.data(), [&ready] { ready = true; });
    QDeadlineTimer deadline(WAIT_MS);
    // The ready signal needs a running event loop, so events are processed in slices of up to 50
    // ms until it fires or time runs out.
    while (!ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return ready ? grab->image() : QImage();
}

QImage cPageSupport::Grab(QQuickItem* item)
{
    return GrabItem(item);
}

bool cPageSupport::grabToFile(QQuickItem* item, const QString& name)
{
    const QImage image = Grab(item);
    const QByteArray dir = qgetenv("ZRM_TEST_OUTPUT_DIR");
    QDir output(dir.isEmpty() ? QDir::current().filePath(QStringLiteral("page_grabs")) : QString::fromLocal8Bit(dir));
    // The null check comes first, so a failed grab creates no folder.
    return !image.isNull() && output.mkpath(QStringLiteral("."))
           && image.save(output.filePath(name + QStringLiteral(".png")));
}

QRectF cPageSupport::pathBounds(QObject* path) const
{
    const auto* wrapper = qobject_cast<const QPainterPathWrapper*>(path);
    return wrapper ? wrapper->painterPath().boundingRect() : QRectF();
}

int cPageSupport::errorTraces(const QString& text) const
{
    return mTraces ? mTraces->ErrorsContaining(text) : -1;
}

int cPageSupport::pixelsOtherThan(QQuickItem* item, const QColor& colour)
{
    const QImage image = Grab(item);
    if (image.isNull())
        return -1;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() != colour.rgb() ? 1 : 0;
    return count;
}
