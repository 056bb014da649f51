#pragma once
// A process-wide profiler whose recording interface is kept but does
// nothing (no records are kept by this program), the timing record of one
// named section, and the duration formatters used in reports.

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

#include <atomic>

class cHeavyProfile
{
public:
    // The timing of one named section, per thread. Times in milliseconds.
    class cHeavyProfileEntry
    {
    public:
        cHeavyProfileEntry();
        ~cHeavyProfileEntry();

        // False when another start of this entry is still open.
        bool Start();
        // now: milliseconds since the epoch. Traces when the calling
        // thread has no open start.
        void End(qint64 now);
        void Print();

        qint64 GetStarts() const { return mStarts; }
        qint64 GetOverlappingStarts() const { return mOverlappingStarts; }
        qint64 GetMinimum() const { return mMinimum; }
        qint64 GetMaximum() const { return mMaximum; }
        qint64 GetTotal() const { return mTotal; }
        qint64 GetLast() const { return mLast; }

    private:
        qint64 mOverlappingStarts = 0;
        qint64 mStarts = 0;
        QHash<QThread*, qint64*> mCallsPerThread;
        QHash<QThread*, qint64*> mStartTimes;
        QList<QThread*> mOpenThreads;
        qint64 mMinimum;
        qint64 mMaximum = 0;
        qint64 mTotal = 0;
        qint64 mLast = 0;
        QMutex mLock;

        cHeavyProfileEntry(const cHeavyProfileEntry&) = delete;
        cHeavyProfileEntry& operator=(const cHeavyProfileEntry&) = delete;
    };

    static cHeavyProfile* Instance();
    static void DeleteInstance();

    bool Start(const QString& name);
    void End(const QString& name);
    void Print(const QString& name);
    void Reset(const QString& name);
    void LogPrecisionEntry(const QString& name, long long value);
    void PrintPrecisionEntry(const QString& name, bool a, bool b);
    void ResetPrecisionEntry(const QString& name);
    void ResetAllPrecisionEntry();
    void PrintAllPrecisionEntry(bool a, bool b, bool c);
    QString RecordConstructor(const QString& className);
    void RecordDestructor(const QString& className);
    void PrintAllUnevenCalls(bool a);
    void RegisterCurrentThread(const QString& description);
    void RegisterThread(QThread* thread, const QString& description);
    bool IsThreadRegistered(QThread* thread);
    bool IsCurrentThreadRegistered();
    QString GetThreadDescription(QThread* thread);
    QString GetCurrentThreadDescription();

    // Remembers the calling thread, the first time only.
    void SetMainThread();
    bool IsMainThread() const;

    // "1weeks 2days 3hours 4min 5sec 6ms": each part present from one of its
    // unit on, the milliseconds always.
    static QString ConvertLongTimeToString(long milliseconds);
    // "1min 2sec 3ms 4us 5ns", likewise down to nanoseconds.
    static QString ConvertNanoSecondTimeToString(long long nanoseconds);

private:
    cHeavyProfile() = default;
    ~cHeavyProfile();

    QMutex mMutex;
    QHash<QString, cHeavyProfileEntry*> mEntries;
    QHash<QString, QList<qint64>> mPrecisionEntries;
    QHash<QThread*, QString> mThreadDescriptions;
    QMutex mCountMutex;
    QHash<QString, QPair<qint64*, qint64*>> mConstructorDestructorCounts;
    std::atomic<QThread*> mMainThread{nullptr};

    static std::atomic<cHeavyProfile*> sInstance;
};
