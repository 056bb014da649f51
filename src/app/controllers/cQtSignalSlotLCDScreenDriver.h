#pragma once
// The QML side of a simulated controller screen. The net object calls the
// operations on the syscall thread; each works out its value there and hands
// it to the GUI thread through UpdateInternalSignal, connected queued to
// UpdateInternalSlot, which stores it in the property and emits the change
// signal. Properties are therefore only written and read on the GUI thread,
// and changes arrive in the order the unit sent them.
//
// Made and deleted on the GUI thread; the net object goes with the driver.

#include "controllers/cLCDScreenDriverBase.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>

class cQtSignalSlotLCDScreenDriver : public QObject, public cLCDScreenDriverBase
{
    Q_OBJECT
    Q_PROPERTY(QColor borderColour READ borderColour NOTIFY BorderColourChanged)
    Q_PROPERTY(QColor mixSendColour READ mixSendColour NOTIFY MixSendColourChanged)
    Q_PROPERTY(QColor textColour READ textColour NOTIFY TextColourChanged)
    Q_PROPERTY(int northWidgetType READ northWidgetType NOTIFY NorthWidgetTypeChanged)
    Q_PROPERTY(QColor northButtonWidgetOffColour READ northButtonWidgetOffColour NOTIFY
                   NorthButtonWidgetOffColourChanged)
    Q_PROPERTY(QColor northButtonWidgetOnColour READ northButtonWidgetOnColour NOTIFY
                   NorthButtonWidgetOnColourChanged)
    Q_PROPERTY(bool northButtonWidgetState READ northButtonWidgetState NOTIFY NorthButtonWidgetStateChanged)
    Q_PROPERTY(QString northText READ northText NOTIFY NorthTextChanged)
    Q_PROPERTY(QString midAreaText1 READ midAreaText1 NOTIFY MidAreaText1Changed)
    Q_PROPERTY(QString midAreaText2 READ midAreaText2 NOTIFY MidAreaText2Changed)
    Q_PROPERTY(int eastWidgetType READ eastWidgetType NOTIFY EastWidgetTypeChanged)
    Q_PROPERTY(double eastFaderWidgetValue READ eastFaderWidgetValue NOTIFY EastFaderWidgetValueChanged)
    Q_PROPERTY(double eastMeterWidgetValue READ eastMeterWidgetValue NOTIFY EastMeterWidgetValueChanged)
    Q_PROPERTY(int southWidgetType READ southWidgetType NOTIFY SouthWidgetTypeChanged)
    Q_PROPERTY(QColor southButtonWidgetOffColour READ southButtonWidgetOffColour NOTIFY
                   SouthButtonWidgetOffColourChanged)
    Q_PROPERTY(QColor southButtonWidgetOnColour READ southButtonWidgetOnColour NOTIFY
                   SouthButtonWidgetOnColourChanged)
    Q_PROPERTY(bool southButtonWidgetState READ southButtonWidgetState NOTIFY SouthButtonWidgetStateChanged)
    Q_PROPERTY(QString southText READ southText NOTIFY SouthTextChanged)
    Q_PROPERTY(int southTextAlignment READ southTextAlignment NOTIFY SouthTextAlignmentChanged)
    Q_PROPERTY(double southGainWidgetValue READ southGainWidgetValue NOTIFY SouthGainWidgetValueChanged)
    Q_PROPERTY(double southPanWidgetValue READ southPanWidgetValue NOTIFY SouthPanWidgetValueChanged)
public:
    // Texts keep as many characters as the unit's screen manager holds for
    // them (it sends the two middle lines whole while they change); the
    // second middle line one fewer.
    static constexpr int TEXT_CHARACTERS = cIPCtlrLCDScreenManager::TEXT_LENGTH;
    static constexpr int MIDDLE_TEXT_2_CHARACTERS = cIPCtlrLCDScreenManager::MIDDLE_2_LENGTH;

    // name: the net object's name. GUI thread; no parent.
    explicit cQtSignalSlotLCDScreenDriver(const char* name);
    ~cQtSignalSlotLCDScreenDriver() override;

    QColor borderColour() const { return mBorderColour; }
    QColor mixSendColour() const { return mMixSendColour; }
    QColor textColour() const { return mTextColour; }
    int northWidgetType() const { return mNorthWidgetType; }
    QColor northButtonWidgetOffColour() const { return mNorthOffColour; }
    QColor northButtonWidgetOnColour() const { return mNorthOnColour; }
    bool northButtonWidgetState() const { return mNorthState; }
    QString northText() const { return mNorthText; }
    QString midAreaText1() const { return mMidAreaText1; }
    QString midAreaText2() const { return mMidAreaText2; }
    int eastWidgetType() const { return mEastWidgetType; }
    double eastFaderWidgetValue() const { return mEastFaderValue; }
    double eastMeterWidgetValue() const { return mEastMeterValue; }
    int southWidgetType() const { return mSouthWidgetType; }
    QColor southButtonWidgetOffColour() const { return mSouthOffColour; }
    QColor southButtonWidgetOnColour() const { return mSouthOnColour; }
    bool southButtonWidgetState() const { return mSouthState; }
    QString southText() const { return mSouthText; }
    int southTextAlignment() const { return mSouthTextAlignment; }
    double southGainWidgetValue() const { return mSouthGainValue; }
    double southPanWidgetValue() const { return mSouthPanValue; }

    // cLCDScreenDriverBase, any thread: each posts its value to the GUI thread.
    void SetBorderColour(eIPCtlrLCDBacklightColours colour) override;
    void SetMixSendColour(eIPCtlrLCDBacklightColours colour) override;
    void SetNorthWidgetType(eLCDNorthWidgetType type) override;
    void SetNorthButtonImages(eLCDButtonImages offImage, eLCDButtonImages onImage) override;
    void SetNorthButtonText(const char* text) override;
    void SetNorthButtonWidgetState(bool state) override;
    void SetNorthTextWidgetText(const char* text) override;
    void SetMidAreaText1(const char* text) override;
    void SetMidAreaText2(const char* text) override;
    void SetEastWidgetType(eLCDEastWidgetType type) override;
    void SetEastFaderWidgetValue(UBYTE value) override;
    void SetEastMeterWidgetValue(UBYTE value) override;
    void SetSouthWidgetType(eLCDSouthWidgetType type) override;
    void SetSouthButtonImages(eLCDButtonImages offImage, eLCDButtonImages onImage) override;
    void SetSouthButtonText(const char* text) override;
    void SetSouthButtonWidgetState(bool state) override;
    void SetSouthGainWidgetValue(UBYTE value) override;
    void SetSouthPanWidgetValue(signed char value) override;
    void SetSouthTextWidgetTextAlign(eTextHAlign align) override;
    void SetSouthTextWidgetText(const char* text) override;

    // Colour maps; any thread (they read nothing of the driver's state).
    virtual QColor LCDBacklightColourToQColor(eIPCtlrLCDBacklightColours colour) const;
    virtual QColor ButtonImageTypeToQColor(eLCDButtonImages image) const;
    virtual QColor TextColourForLCDBackLightColour(eIPCtlrLCDBacklightColours colour) const;

    // The screen's background, (31, 31, 31).
    Q_INVOKABLE QColor getLCDDefaultColour() const;
    // Nothing to do: the net object goes with the driver.
    Q_INVOKABLE void DestroyDriver() {}

signals:
    void BorderColourChanged();
    void MixSendColourChanged();
    void TextColourChanged();
    void NorthWidgetTypeChanged();
    void NorthButtonWidgetOffColourChanged();
    void NorthButtonWidgetOnColourChanged();
    void NorthButtonWidgetStateChanged();
    void NorthTextChanged();
    void MidAreaText1Changed();
    void MidAreaText2Changed();
    void EastWidgetTypeChanged();
    void EastFaderWidgetValueChanged();
    void EastMeterWidgetValueChanged();
    void SouthWidgetTypeChanged();
    void SouthButtonWidgetOffColourChanged();
    void SouthButtonWidgetOnColourChanged();
    void SouthButtonWidgetStateChanged();
    void SouthTextChanged();
    void SouthTextAlignmentChanged();
    void SouthGainWidgetValueChanged();
    void SouthPanWidgetValueChanged();

    // The hand-off to the GUI thread: field is an eField, second is used by
    // the fields that set two properties at once.
    void UpdateInternalSignal(int field, QVariant first, QVariant second);

private slots:
    void UpdateInternalSlot(int field, QVariant first, QVariant second);

private:
    enum eField {
        BORDER_COLOUR, // border colour, text colour
        MIX_SEND_COLOUR,
        NORTH_TYPE,
        NORTH_COLOURS, // off colour, on colour
        NORTH_STATE,
        NORTH_TEXT,
        MID_AREA_TEXT_1,
        MID_AREA_TEXT_2,
        EAST_TYPE,
        EAST_FADER,
        EAST_METER,
        SOUTH_TYPE,
        SOUTH_COLOURS, // off colour, on colour
        SOUTH_STATE,
        SOUTH_TEXT,
        SOUTH_ALIGNMENT,
        SOUTH_GAIN,
        SOUTH_PAN,
    };
    void Post(eField field, const QVariant& first, const QVariant& second = QVariant());
    static QString Cut(const char* text, int characters);

    QColor mBorderColour;
    QColor mMixSendColour;
    QColor mTextColour;
    int mNorthWidgetType = 0;
    QColor mNorthOffColour;
    QColor mNorthOnColour;
    bool mNorthState = false;
    QString mNorthText;
    QString mMidAreaText1;
    QString mMidAreaText2;
    int mEastWidgetType = 0;
    double mEastFaderValue = 0.0;
    double mEastMeterValue = 0.0;
    int mSouthWidgetType = 0;
    QColor mSouthOffColour;
    QColor mSouthOnColour;
    bool mSouthState = false;
    QString mSouthText;
    int mSouthTextAlignment = 0;
    double mSouthGainValue = 0.0;
    double mSouthPanValue = 0.0;
};
