#pragma once
// The typed QML faces of single hub parameters. A driver has no net object:
// a write stores the value, marks it in its hub as the user's (sent once at
// the next tick, and held against the target's values until it has reached
// the target) and emits valueChanged; the hub's receive slots put network
// values in through the ...FromHub setters, which never mark dirty. A new
// range is a re-send of the value held, not a user's value.
// Only the hub creates and deletes drivers; all of their members run on the
// GUI thread.

#include "TBNetTypes.h"

#include <QList>
#include <QObject>
#include <QString>

class cParamHub;

class cParamHubBoolDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
public:
    cParamHubBoolDriver(cParamHub* hub, int index, bool invert);

    bool value() const { return mValue != 0; }
    void setValue(bool value);
    bool Invert() const { return mInvert; }
    int Index() const { return mIndex; }
    // Value already corrected for the invert.
    void setValueFromHub(bool value);

signals:
    void valueChanged();

private:
    cParamHub* mHub;
    int mIndex;
    UBYTE mValue = 0;
    const bool mInvert;
};

class cParamHubUBYTEDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(UBYTE value READ value WRITE setValue NOTIFY valueChanged)
public:
    cParamHubUBYTEDriver(cParamHub* hub, int index);

    UBYTE value() const { return mValue; }
    void setValue(UBYTE value);
    int Index() const { return mIndex; }
    void setValueFromHub(UBYTE value);

signals:
    void valueChanged();

private:
    cParamHub* mHub;
    int mIndex;
    UBYTE mValue = 0;
};

// A continuous value: a position 0..1 for QML and the raw word on the wire.
// zeroAtMin: the bottom travels as 0 (the gain code for off) instead of min.
// zeroInfAtMax: a raw 0 stands for the top (infinite hold or ratio) and a
// write above max travels as 0.
class cParamHubCCDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int valueUWORD READ valueUWORD WRITE setValueUWORDInt NOTIFY valueChanged)
    Q_PROPERTY(int networkValue READ valueUWORD WRITE setValueUWORDInt NOTIFY valueChanged)
    Q_PROPERTY(int min READ min NOTIFY rangeChanged)
    Q_PROPERTY(int max READ max NOTIFY rangeChanged)
    Q_PROPERTY(int range READ range NOTIFY rangeChanged)
    Q_PROPERTY(bool zeroAtMin READ zeroAtMin NOTIFY rangeChanged)
    Q_PROPERTY(bool zeroInfAtMax READ zeroInfAtMax CONSTANT)
public:
    cParamHubCCDriver(cParamHub* hub, int index, UWORD min, UWORD max, bool zeroAtMin,
                      bool zeroInfAtMax);

    float value() const { return mPosition; }
    int valueUWORD() const { return mRaw; }
    int min() const { return mMin; }
    int max() const { return mMax; }
    int range() const { return int(mMax) - int(mMin); }
    bool zeroAtMin() const { return mZeroAtMin; }
    bool zeroInfAtMax() const { return mZeroInfAtMax; }
    int Index() const { return mIndex; }

    void setValue(float position);
    void setValueUWORD(UWORD value);
    // Property writes: the int's low 16 bits, then as setValueUWORD.
    void setValueUWORDInt(int value) { setValueUWORD(UWORD(value)); }
    // A raw value from the network: stored as it comes, never marked dirty.
    void setValueFromHub(UWORD value);

public slots:
    void setRange(int Min, int Max, bool ZeroAtMin);

signals:
    void valueChanged();
    void rangeChanged();

private:
    float PositionOfReceived(UWORD value) const;

    cParamHub* mHub;
    int mIndex;
    float mPosition = 0.0f;
    UWORD mRaw = 0;
    UWORD mMin;
    UWORD mMax;
    float mSpan;
    bool mZeroAtMin;
    const bool mZeroInfAtMax;
};

class cParamHubMultiValDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<int> value READ value WRITE setValue NOTIFY valueChanged)
public:
    cParamHubMultiValDriver(cParamHub* hub, int index, bool isSigned, int itemSize, int count);

    QList<int> value() const { return mValue; }
    void setValue(const QList<int>& value);
    bool IsSigned() const { return mSigned; }
    int ItemSize() const { return mItemSize; }
    int Index() const { return mIndex; }
    void setValueFromHub(const QList<int>& value);

signals:
    void valueChanged();

private:
    cParamHub* mHub;
    int mIndex;
    QList<int> mValue;
    const bool mSigned;
    const int mItemSize;
};

class cParamHubStringDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
public:
    cParamHubStringDriver(cParamHub* hub, int index);

    QString value() const { return mValue; }
    void setValue(const QString& value);
    int Index() const { return mIndex; }
    void setValueFromHub(const QString& value);

signals:
    void valueChanged();

private:
    cParamHub* mHub;
    int mIndex;
    QString mValue;
};

// A range reported by the target; read only, never sent.
class cParamHubRangeDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(UWORD min READ min NOTIFY rangeChanged)
    Q_PROPERTY(UWORD max READ max NOTIFY rangeChanged)
    Q_PROPERTY(bool zeroAtMin READ zeroAtMin NOTIFY rangeChanged)
public:
    cParamHubRangeDriver(cParamHub* hub, int index);

    UWORD min() const { return mMin; }
    UWORD max() const { return mMax; }
    bool zeroAtMin() const { return mZeroAtMin; }
    int Index() const { return mIndex; }
    // Emits rangeChanged on every message, changed or not.
    void setRangeFromHub(UWORD min, UWORD max, bool zeroAtMin);

signals:
    void rangeChanged(int Min, int Max, bool ZeroAtMin);

private:
    cParamHub* mHub;
    int mIndex;
    UWORD mMin = 0;
    UWORD mMax = 255;
    bool mZeroAtMin = false;
};
