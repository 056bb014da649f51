#pragma once
// A configurable view of a chosen set of input channels (cFLiConfig: title,
// column count, active flag) and its input part (cInputChannelFLiConfig:
// which channels, and three switchable sections). The manager keeps a list
// model of such views and tells each when the unit disconnects; the list is
// never filled in this application, so nothing makes one and no page binds
// to them.
//
// GUI thread only.

#include "QQmlObjectListModel.h"

#include <QList>
#include <QObject>
#include <QString>

class cGridSelectionTabsBackend;
class cInputChannelBackend;
class cSystemManager;

// One switchable section of the input part: shown or not, with or without
// its title.
class cInputChannelFLiSection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool showTitle READ showTitle WRITE setShowTitle NOTIFY showTitleChanged)
public:
    explicit cInputChannelFLiSection(QObject* parent) : QObject(parent) {}

    bool enabled() const { return mEnabled; }
    bool showTitle() const { return mShowTitle; }
    // Both store and notify, also when the value is unchanged.
    void setEnabled(bool on);
    void setShowTitle(bool on);

signals:
    void enabledChanged();
    void showTitleChanged();

private:
    bool mEnabled = true;
    bool mShowTitle = false;
};

class cInputChannelPhysicalConnectionFLiConfig : public cInputChannelFLiSection
{
    Q_OBJECT
public:
    using cInputChannelFLiSection::cInputChannelFLiSection;
};

class cInputChannelDigitalAttenuatorFLiConfig : public cInputChannelFLiSection
{
    Q_OBJECT
public:
    using cInputChannelFLiSection::cInputChannelFLiSection;
};

class cInputChannelDelayFLiConfig : public cInputChannelFLiSection
{
    Q_OBJECT
public:
    using cInputChannelFLiSection::cInputChannelFLiSection;
};

class cInputChannelFLiConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cInputChannelPhysicalConnectionFLiConfig* physicalConnectionConfig READ physicalConnectionConfig
                   NOTIFY physicalConnectionConfigChanged)
    Q_PROPERTY(cInputChannelDigitalAttenuatorFLiConfig* digitalAttenuatorConfig READ digitalAttenuatorConfig
                   NOTIFY digitalAttenuatorConfigChanged)
    Q_PROPERTY(cInputChannelDelayFLiConfig* delayConfig READ delayConfig NOTIFY delayConfigChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(QQmlObjectListModelBase* backends READ backendsModel NOTIFY backendsChanged)
public:
    static constexpr int INPUTS = 64;

    explicit cInputChannelFLiConfig(cSystemManager& manager);
    ~cInputChannelFLiConfig() override;

    cInputChannelPhysicalConnectionFLiConfig* physicalConnectionConfig() const { return mPhysicalConnectionConfig; }
    cInputChannelDigitalAttenuatorFLiConfig* digitalAttenuatorConfig() const { return mDigitalAttenuatorConfig; }
    cInputChannelDelayFLiConfig* delayConfig() const { return mDelayConfig; }
    bool enabled() const { return mEnabled; }
    bool IsSelected(int input) const { return input >= 0 && input < INPUTS && mSelected[input]; }

    // The chosen channels' backends in channel order, taken afresh from the
    // manager on the first read after a new choice or a disconnection.
    QQmlObjectListModel<cInputChannelBackend>* backends();
    QQmlObjectListModelBase* backendsModel() { return backends(); }
    void UnitDisconnected();

    // The channel choice pop-up; the caller (QML) owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createInputsSelection();
    // The pop-up's OK: the listed channels (0-63; others are ignored)
    // become the choice.
    Q_INVOKABLE void gridItemsChosen(int GridType, QList<int> Items);

signals:
    void physicalConnectionConfigChanged();
    void digitalAttenuatorConfigChanged();
    void delayConfigChanged();
    void enabledChanged();
    void backendsChanged();

private:
    cSystemManager& mManager;
    bool mEnabled = true;
    bool mSelected[INPUTS] = {};
    cInputChannelPhysicalConnectionFLiConfig* mPhysicalConnectionConfig;
    cInputChannelDigitalAttenuatorFLiConfig* mDigitalAttenuatorConfig;
    cInputChannelDelayFLiConfig* mDelayConfig;
    QQmlObjectListModel<cInputChannelBackend>* mBackends;
    bool mRebuildNeeded = true;
};

class cFLiConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cInputChannelFLiConfig* inputChannelConfig READ inputChannelConfig CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
public:
    explicit cFLiConfig(cSystemManager& manager);

    cInputChannelFLiConfig* inputChannelConfig() const { return mInputChannelConfig; }
    bool active() const { return mActive; }
    QString title() const { return mTitle; }
    int columns() const { return mColumns; }
    // Each setter stores and notifies, also when the value is unchanged.
    void setActive(bool on);
    void setTitle(const QString& title);
    void setColumns(int columns);
    // The input part forgets its backends, and the view goes inactive.
    void UnitDisconnected();

signals:
    void inputChannelConfigChanged();
    void activeChanged();
    void titleChanged();
    void columnsChanged();

private:
    cInputChannelFLiConfig* mInputChannelConfig;
    bool mActive = false;
    QString mTitle = QStringLiteral("New");
    int mColumns = 0;
};
