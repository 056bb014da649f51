/*
 * Registers the equaliser graph's types with Qt and QML, so it must run before QML that imports
 * them is loaded.
 */
#include "PEQGraphTypes.h"

#include "QPainterPathWrapper.h"
#include "QQuickPathPainterPath.h"
#include "cPEQQmlBackEnd2.h"
#include "cPEQQmlBand2.h"
#include "cPEQScaleText.h"

#include <QPainterPath>
#include <QUrl>
#include <QtQml>

void RegisterPEQGraphTypes()
{
    qRegisterMetaType<QPainterPathWrapper*>("QPainterPathWrapper*");
    qmlRegisterType<cPEQQmlBackEnd2>("TBQml", 2, 0, "PEQQmlBackEnd");
    qmlRegisterType<cPEQQmlBand2>("TBQml", 2, 0, "PEQQmlBand");
    // Uncreatable types can still be named in QML, for instance as a property's type; trying to
    // instantiate one gives the message.
    qmlRegisterUncreatableType<cPEQScaleText>("TBQml", 2, 0, "PEQScaleText",
                                              QStringLiteral("This type should not be used directly in qml"));
    qmlRegisterUncreatableType<cPEQQmlBandBase2>("TBQml", 2, 0, "PEQQmlBandBase",
                                                 QStringLiteral("Cannot instantiate base class"));
    qmlRegisterType<QQuickPathPainterPath>("Tamarind", 1, 0, "PathPainterPathSource");
    // This element is a QML document, so it is registered by URL instead of by C++ class.
    qmlRegisterType(QUrl(QStringLiteral("qrc:/TamarindComponents/PathPainterPath.qml")), "Tamarind", 1, 0,
                    "PathPainterPath");
}
