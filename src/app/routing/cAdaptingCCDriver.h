#pragma once
// A continuous QML control driver whose value lives in its owner rather
// than in a net object of its own. QML binds it like a hub CC driver
// (networkValue or valueUWORD, min, max, zeroAtMin); a subclass says where
// the value is read from and where a write goes, and relays its owner's
// change signal as networkValueChanged so that bindings follow values that
// arrive from the unit.
//
// Every write of networkValue or valueUWORD is followed by
// networkValueChanged, whether the value changed or not.
//
// Threads: GUI thread only (owner and driver live there).

#include <QObject>

class cAdaptingCCDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int networkValue READ networkValue WRITE setNetworkValue NOTIFY networkValueChanged)
    Q_PROPERTY(int valueUWORD READ networkValue WRITE setValueUWORD NOTIFY networkValueChanged)
    Q_PROPERTY(int min READ min CONSTANT)
    Q_PROPERTY(int max READ max CONSTANT)
    Q_PROPERTY(bool zeroAtMin READ zeroAtMin CONSTANT)
public:
    cAdaptingCCDriver(QObject* parent, int min, int max, bool zeroAtMin);

    int networkValue() const { return ReadNetworkValue(); }
    void setNetworkValue(int value);
    void setValueUWORD(int value);
    int min() const { return mMin; }
    int max() const { return mMax; }
    bool zeroAtMin() const { return mZeroAtMin; }

signals:
    void networkValueChanged();

protected:
    virtual int ReadNetworkValue() const = 0;
    virtual void WriteNetworkValue(int value) = 0;

private:
    const int mMin;
    const int mMax;
    const bool mZeroAtMin;
};
