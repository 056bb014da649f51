#pragma once
// The warnings and critical messages Qt reports while a QML test runs, for
// tests that fail on any warning a page or control gives.

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <atomic>
#include <mutex>

// Records the warnings and critical messages reported while it is installed
// (every one, or only those from QML and its scripts: category "qml" or
// "js", or a text that names a QML file), and passes every message on to
// the handler it replaced. Messages come from any thread. One recorder is
// installed at a time; it uninstalls itself when destroyed.
class cWarningRecorder
{
public:
    enum eScope { ALL_WARNINGS, QML_WARNINGS };

    explicit cWarningRecorder(eScope scope);
    ~cWarningRecorder();
    cWarningRecorder(const cWarningRecorder&) = delete;
    cWarningRecorder& operator=(const cWarningRecorder&) = delete;

    // Starts recording afresh (count and texts emptied); does nothing while
    // this recorder is installed already.
    void Install();
    // Gives the replaced handler back; does nothing when not installed.
    void Uninstall();
    bool Installed() const;

    // Warnings recorded since Install (or Clear).
    int Count() const { return mCount.load(); }
    QStringList Texts() const;
    void Clear();

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    const eScope mScope;
    std::atomic<int> mCount{0};
    mutable std::mutex mMutex;
    QStringList mTexts;
};

// The page tests' counter: counts the warnings from QML and its scripts
// from the moment it is installed to the end of the program.
void InstallQmlWarningCounter();
int QmlWarningCount();
