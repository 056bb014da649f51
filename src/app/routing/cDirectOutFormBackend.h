#pragma once
// The settings every input's direct output shares, on the unit's "Global
// Direct Outputs" object: the point in the channel's processing where the
// direct outputs tap (4096), and whether they follow the channel fader
// (4097), the channel mute (4098) or everything, control groups included
// (4099). Each is a switch driver of its own, linked both ways. The
// per-channel levels belong to the input channel backends, whose list the
// page shows as strips.
//
// The source point travels as the unit's value (0, 2-7); the page works with
// positions in the table of source points.
//
// Threads: GUI thread. The drivers' net objects are made and linked under
// the dispatch lock by the drivers themselves.

#include "QQmlObjectListModel.h"

#include <QObject>
#include <QString>
#include <QStringList>

class cInputChannelBackend;
class cQtBooleanSwitchDriver;
class cQtIntegerSwitchDriver;

class cDirectOutFormBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cInputChannelBackend>* inputChannels READ inputChannels CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* followAllSwitch READ followAllSwitch CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* followChFader READ followChFader CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* followChMute READ followChMute CONSTANT)
    Q_PROPERTY(QStringList sourcePoints READ sourcePoints CONSTANT)
    Q_PROPERTY(int sourceIndex READ sourceIndex WRITE setSourceIndex NOTIFY sourceIndexChanged)
public:
    struct sSourcePoint {
        const char* mName;
        int mValue;
    };
    static const sSourcePoint mSourcePoints[];
    static const int NUMBER_OF_SOURCE_POINTS;
    // The prefix buffer, terminator included.
    static constexpr int PREFIX_SIZE = 64;
    static constexpr const char* OBJECT_NAME = "Global Direct Outputs";

    // pathPrefix: the unit's name and "/" on a real unit, empty offline; a
    // longer one than the buffer holds is cut and traced.
    cDirectOutFormBackend(const char* pathPrefix, QQmlObjectListModel<cInputChannelBackend>* inputChannels,
                          QObject* parent);
    ~cDirectOutFormBackend() override;

    QQmlObjectListModel<cInputChannelBackend>* inputChannels() const { return mInputChannels; }
    cQtBooleanSwitchDriver* followAllSwitch() const { return mFollowAll; }
    cQtBooleanSwitchDriver* followChFader() const { return mFollowFader; }
    cQtBooleanSwitchDriver* followChMute() const { return mFollowMute; }
    cQtIntegerSwitchDriver* SourceDriver() const { return mSource; }
    QStringList sourcePoints() const;
    int sourceIndex() const { return mSourceIndex; }
    // A position in the table; another is traced and ignored.
    void setSourceIndex(int index);
    QString PathPrefix() const { return QString::fromLocal8Bit(mPrefix); }

    // End of the connection: the drivers' net objects go now.
    void DestroyDrivers();

signals:
    void sourceIndexChanged();

public slots:
    // Writes the value of the current table entry to the unit.
    void SetSourcePoint();
    // A source value from the unit: the first entry with that value
    // becomes current; a value no entry has changes nothing.
    void SetSourceIndex(int value);

private:
    char mPrefix[PREFIX_SIZE] = {};
    QQmlObjectListModel<cInputChannelBackend>* mInputChannels;
    cQtBooleanSwitchDriver* mFollowAll = nullptr;
    cQtBooleanSwitchDriver* mFollowFader = nullptr;
    cQtBooleanSwitchDriver* mFollowMute = nullptr;
    cQtIntegerSwitchDriver* mSource = nullptr;
    int mSourceIndex = 0;
};
