#pragma once
// One label of a graph scale: its text and its centre in graph pixels,
// fixed at creation. The graph that makes it owns it.

#include <QObject>
#include <QPointF>
#include <QString>

class cPEQScaleText : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString scaleText READ scaleText NOTIFY scaleTextChanged)
    Q_PROPERTY(QPointF position READ position NOTIFY positionChanged)
public:
    cPEQScaleText(const QString& text, const QPointF& position)
        : QObject(nullptr), mText(text), mPosition(position)
    {
    }
    QString scaleText() const { return mText; }
    QPointF position() const { return mPosition; }

signals:
    void positionChanged();
    void scaleTextChanged();

private:
    QString mText;
    QPointF mPosition;
};
