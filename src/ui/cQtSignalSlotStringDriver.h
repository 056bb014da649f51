#pragma once
// Carries one text between a QML text field and whatever links to its
// cStringNetObject. GUI thread only; the net object is made and deleted
// under the dispatch lock. Not registered with the QML engine.

#include <QObject>
#include <QString>

class cStringNetObject;

class cQtSignalSlotStringDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName)
    Q_PROPERTY(QString value READ value WRITE SetValue NOTIFY ValueChanged)
public:
    // name may be null: named later through netObjectName.
    explicit cQtSignalSlotStringDriver(const char* name = nullptr);
    ~cQtSignalSlotStringDriver() override;

    QString netObjectName() const;
    // A second name is refused (traced): the first net object stays.
    void setNetObjectName(const QString& name);
    QString value() const { return mValue; }
    cStringNetObject* NetObject() const { return mNetObject; }

public slots:
    void SetValue(QString Value);

signals:
    void ValueChanged();

private:
    QString mValue;
    cStringNetObject* mNetObject = nullptr;
};
