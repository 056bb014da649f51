/*
 * Implements the single shared profiler object, the per-section timing record and two duration
 * formatters. Instance creates the object on first use and DeleteInstance takes it away again;
 * both change sInstance under gInstanceMutex, while the usual lookup is only an atomic load. An
 * entry's Start stores the calling thread's start time and End turns it into a duration, so the
 * two must run on the same thread. The formatters pass a remainder through AppendParts from the
 * largest unit down.
 */
#include "cHeavyProfile.h"

#include "TBNetTrace.h"

#include <QDateTime>

#include <limits>
#include <mutex>

namespace {
std::mutex gInstanceMutex;

// Appends the whole units and leaves the rest in remaining for the next smaller unit, so calls
// must go from large to small. A value below unit, zero and negatives included, adds no text and
// stays as it is.
void AppendParts(QString& text, long long& remaining, long long unit, const char* format)
{
    if (remaining >= unit) {
        text += QString(format).arg(remaining / unit);
        remaining %= unit;
    }
}
} // namespace

std::atomic<cHeavyProfile*> cHeavyProfile::sInstance{nullptr};

// The minimum starts at the largest value so that the first duration replaces it; until an End
// succeeds, GetMinimum returns that start value.
cHeavyProfile::cHeavyProfileEntry::cHeavyProfileEntry()
    : mMinimum(std::numeric_limits<qint64>::max())
{
}

cHeavyProfile::cHeavyProfileEntry::~cHeavyProfileEntry()
{
    // The hashes hold raw pointers that the entry owns; any start time still open is freed here
    // too.
    qDeleteAll(mCallsPerThread);
    qDeleteAll(mStartTimes);
}

bool cHeavyProfile::cHeavyProfileEntry::Start()
{
    QMutexLocker locker(&mLock);
    QThread* thread = QThread::currentThread();
    // A reference to the hash slot: operator[] inserts null for a new thread, and the assignment
    // below then fills the slot itself.
    qint64*& calls = mCallsPerThread[thread];
    if (!calls)
        calls = new qint64(0);
    ++*calls;
    ++mStarts;
    // Taken before this thread is appended, otherwise it would never be true. An open start of the
    // same thread counts as overlapping as well.
    const bool alone = mOpenThreads.isEmpty();
    if (!alone)
        ++mOverlappingStarts;
    mOpenThreads.append(thread);
    // One start time per thread: another Start before End reuses the allocation and restarts the
    // clock.
    qint64*& startTime = mStartTimes[thread];
    if (!startTime)
        startTime = new qint64(0);
    *startTime = QDateTime::currentMSecsSinceEpoch();
    return alone;
}

void cHeavyProfile::cHeavyProfileEntry::End(qint64 now)
{
    QMutexLocker locker(&mLock);
    QThread* thread = QThread::currentThread();
    // value() does not insert, so an End without a start leaves no null slot behind.
    qint64* startTime = mStartTimes.value(thread, nullptr);
    if (!startTime) {
        TRACE_ERR("End called before start");
        return;
    }
    // Both times count from the epoch: a start at 1000 and now at 1250 give 250, which goes into
    // minimum, maximum, total and last.
    const qint64 duration = now - *startTime;
    mMinimum = qMin(mMinimum, duration);
    mMaximum = qMax(mMaximum, duration);
    mTotal += duration;
    mLast = duration;
    mOpenThreads.removeOne(thread);
    mStartTimes.remove(thread);
    delete startTime;
}

void cHeavyProfile::cHeavyProfileEntry::Print()
{
    QMutexLocker locker(&mLock);
}

cHeavyProfile* cHeavyProfile::Instance()
{
    // Once the object exists, callers get by without the mutex.
    if (cHeavyProfile* instance = sInstance.load())
        return instance;
    std::lock_guard<std::mutex> guard(gInstanceMutex);
    // Checked again under the mutex, since another thread may have created the object between the
    // first load and the lock.
    if (!sInstance.load())
        sInstance.store(new cHeavyProfile);
    return sInstance.load();
}

void cHeavyProfile::DeleteInstance()
{
    cHeavyProfile* old = nullptr;
    {
        // The pointer is swapped out under the lock and deleted after it, so the destructor does
        // not run with the mutex held. A later Instance creates a new object; pointers fetched
        // earlier must no longer be used.
        std::lock_guard<std::mutex> guard(gInstanceMutex);
        old = sInstance.exchange(nullptr);
    }
    delete old;
}

cHeavyProfile::~cHeavyProfile()
{
    qDeleteAll(mEntries);
    for (auto& counts : mConstructorDestructorCounts) {
        delete counts.first;
        delete counts.second;
    }
}

bool cHeavyProfile::Start(const QString&)
{
    return false;
}

void cHeavyProfile::End(const QString&)
{
}

void cHeavyProfile::Print(const QString&)
{
}

void cHeavyProfile::Reset(const QString&)
{
}

void cHeavyProfile::LogPrecisionEntry(const QString&, long long)
{
}

void cHeavyProfile::PrintPrecisionEntry(const QString&, bool, bool)
{
}

void cHeavyProfile::ResetPrecisionEntry(const QString&)
{
}

void cHeavyProfile::ResetAllPrecisionEntry()
{
}

void cHeavyProfile::PrintAllPrecisionEntry(bool, bool, bool)
{
}

QString cHeavyProfile::RecordConstructor(const QString& className)
{
    return className;
}

void cHeavyProfile::RecordDestructor(const QString&)
{
}

void cHeavyProfile::PrintAllUnevenCalls(bool)
{
}

void cHeavyProfile::RegisterCurrentThread(const QString&)
{
}

void cHeavyProfile::RegisterThread(QThread*, const QString&)
{
}

bool cHeavyProfile::IsThreadRegistered(QThread*)
{
    return false;
}

bool cHeavyProfile::IsCurrentThreadRegistered()
{
    return false;
}

QString cHeavyProfile::GetThreadDescription(QThread*)
{
    return QString();
}

QString cHeavyProfile::GetCurrentThreadDescription()
{
    return QString();
}

void cHeavyProfile::SetMainThread()
{
    QThread* expected = nullptr;
    // The exchange succeeds only while the stored pointer is null, so later calls from other
    // threads change nothing.
    mMainThread.compare_exchange_strong(expected, QThread::currentThread());
}

bool cHeavyProfile::IsMainThread() const
{
    return mMainThread.load() == QThread::currentThread();
}

// 93784005 gives "1days 2hours 3min 4sec 5ms". A negative value passes every unit and comes out as
// milliseconds alone.
QString cHeavyProfile::ConvertLongTimeToString(long milliseconds)
{
    QString text;
    long long t = milliseconds;
    AppendParts(text, t, 604800000LL, "%1weeks ");
    AppendParts(text, t, 86400000LL, "%1days ");
    AppendParts(text, t, 3600000LL, "%1hours ");
    AppendParts(text, t, 60000LL, "%1min ");
    AppendParts(text, t, 1000LL, "%1sec ");
    text += QString("%1ms").arg(t);
    return text;
}

// Minutes are the largest unit, so two hours read "120min 0ns"; 1500 gives "1us 500ns".
QString cHeavyProfile::ConvertNanoSecondTimeToString(long long nanoseconds)
{
    QString text;
    long long t = nanoseconds;
    AppendParts(text, t, 60000000000LL, "%1min ");
    AppendParts(text, t, 1000000000LL, "%1sec ");
    AppendParts(text, t, 1000000LL, "%1ms ");
    AppendParts(text, t, 1000LL, "%1us ");
    text += QString("%1ns").arg(t);
    return text;
}
