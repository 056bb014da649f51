#pragma once
// Stand-in for the channel copy-and-reset backend ("SM Copy Reset"): made
// and released per connection by the manager object; makes no net object
// and no link. QML knows its enumeration as ChannelCopyResetMode. The reset
// and copy slots only record their calls (one line each, "name(a, b, c)");
// the copy pop-ups are null (QML gets no pop-up to open).

#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>

class cSystemManager;

class cCopyResetBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "processing editors and presets")
public:
    enum eChannelCopyResetMode {
        CHANNEL_COPY_PEQ = 0,
        CHANNEL_COPY_SELECTOR = 1,
        CHANNEL_COPY_DELAY = 2,
        CHANNEL_COPY_LIMITER = 3,
        CHANNEL_COPY_GEQ = 4,
        CHANNEL_COPY_PEQ2 = 5,
        CHANNEL_COPY_COMP = 6,
        CHANNEL_COPY_GATE = 7,
        CHANNEL_COPY_ANC = 8
    };
    Q_ENUM(eChannelCopyResetMode)

    cCopyResetBackend(const char* name, cSystemManager& manager)
        : mName(QString::fromLatin1(name)), mManager(manager)
    {
    }
    QString Name() const { return mName; }
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }
    const QStringList& Calls() const { return mCalls; }
    Q_INVOKABLE QStringList calls() const { return mCalls; }

public slots:
    QObject* createInputCopyFromGridSelection(int input, int mode)
    {
        return Record("createInputCopyFromGridSelection", {input, mode});
    }
    QObject* createInputCopyToGridSelection(int input, int mode)
    {
        return Record("createInputCopyToGridSelection", {input, mode});
    }
    QObject* createZoneCopyFromGridSelection(int zone, int mode)
    {
        return Record("createZoneCopyFromGridSelection", {zone, mode});
    }
    QObject* createZoneCopyToGridSelection(int zone, int mode)
    {
        return Record("createZoneCopyToGridSelection", {zone, mode});
    }
    QObject* createZoneWayCopyFromGridSelection(int zone, int way, int mode)
    {
        return Record("createZoneWayCopyFromGridSelection", {zone, way, mode});
    }
    QObject* createZoneWayCopyToGridSelection(int zone, int way, int mode)
    {
        return Record("createZoneWayCopyToGridSelection", {zone, way, mode});
    }
    void resetInputElement(int input, int mode) { Record("resetInputElement", {input, mode}); }
    void resetZoneElement(int zone, int mode) { Record("resetZoneElement", {zone, mode}); }
    void resetWayElement(int zone, int way, int mode) { Record("resetWayElement", {zone, way, mode}); }

private:
    QObject* Record(const char* operation, std::initializer_list<int> arguments)
    {
        QStringList text;
        for (int a : arguments)
            text << QString::number(a);
        mCalls << QStringLiteral("%1(%2)").arg(QLatin1String(operation), text.join(QStringLiteral(", ")));
        return nullptr;
    }

    QString mName;
    cSystemManager& mManager;
    QStringList mCalls;
};
