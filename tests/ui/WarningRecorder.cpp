#include "WarningRecorder.h"

namespace
{
// The recorder installed, and the handler it replaced: set and cleared on
// the test's thread at the start and end of recording; the handler, on
// whatever thread reports, reads them.
std::atomic<cWarningRecorder*> gInstalled{nullptr};
std::atomic<QtMessageHandler> gPrevious{nullptr};

bool FromQml(const QMessageLogContext& context, const QString& text)
{
    return (context.category && (qstrcmp(context.category, "qml") == 0 || qstrcmp(context.category, "js") == 0))
           || text.contains(QLatin1String("qrc:/")) || text.contains(QLatin1String(".qml:"));
}
} // namespace

cWarningRecorder::cWarningRecorder(eScope scope) : mScope(scope) {}

cWarningRecorder::~cWarningRecorder()
{
    Uninstall();
}

void cWarningRecorder::Install()
{
    if (Installed())
        return;
    Clear();
    gInstalled.store(this);
    gPrevious.store(qInstallMessageHandler(&cWarningRecorder::Handle));
}

void cWarningRecorder::Uninstall()
{
    if (!Installed())
        return;
    qInstallMessageHandler(gPrevious.load());
    gPrevious.store(nullptr);
    gInstalled.store(nullptr);
}

bool cWarningRecorder::Installed() const
{
    return gInstalled.load() == this;
}

QStringList cWarningRecorder::Texts() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mTexts;
}

void cWarningRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(mMutex);
    mTexts.clear();
    mCount = 0;
}

void cWarningRecorder::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    cWarningRecorder* recorder = gInstalled.load();
    if (recorder && (type == QtWarningMsg || type == QtCriticalMsg)
        && (recorder->mScope == ALL_WARNINGS || FromQml(context, text))) {
        std::lock_guard<std::mutex> guard(recorder->mMutex);
        recorder->mTexts << text;
        ++recorder->mCount;
    }
    if (QtMessageHandler previous = gPrevious.load())
        previous(type, context, text);
}

namespace
{
cWarningRecorder& QmlWarningCounter()
{
    // Never destroyed: it counts until the program ends, and the messages
    // at exit still pass through it to the handler it replaced.
    static cWarningRecorder* const counter = new cWarningRecorder(cWarningRecorder::QML_WARNINGS);
    return *counter;
}
} // namespace

void InstallQmlWarningCounter()
{
    QmlWarningCounter().Install();
}

int QmlWarningCount()
{
    return QmlWarningCounter().Count();
}
