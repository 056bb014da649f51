#pragma once
// Helpers of the painted-control tests: drawing a widget alone, mouse
// events with buttons and modifiers, and saving grabs to look at.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

// The widget drawn alone into a transparent ARGB32 image, without the
// window background.
inline QImage RenderAlone(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A mouse event at a local position, delivered at once.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos,
                      Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Saves a grab under the test's temporary folder for a person to look at.
inline void SaveGrab(const QImage& image, const QString& name)
{
    image.save(QDir::temp().filePath(name + QStringLiteral(".png")));
}

inline QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}
