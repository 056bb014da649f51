// Lists the stand-ins still linked into the application in place of real
// backends (classes marked with the class info "StandIn"), and checks that
// every backend type the manager's properties carry is known to the meta
// type system under its real name.
#include "shell/RegisterMetaTypes.h"
#include "shell/cSystemManager.h"
#include "TestMain.h"

#include <QMetaType>
#include <QSet>
#include <QtTest>

namespace ZRM_TOPIC
{

class tst_StandIns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { RegisterMetaTypes(); }

    void listStandIns()
    {
        QSet<QByteArray> seen;
        QStringList standIns;
        for (int id = QMetaType::User; QMetaType::isRegistered(id); ++id) {
            if (!(QMetaType::typeFlags(id) & QMetaType::PointerToQObject))
                continue;
            const QMetaObject* meta = QMetaType::metaObjectForType(id);
            if (!meta || seen.contains(meta->className()))
                continue;
            seen.insert(meta->className());
            const int info = meta->indexOfClassInfo("StandIn");
            if (info >= 0)
                standIns << QStringLiteral("%1 [%2]")
                                .arg(QString::fromLatin1(meta->className()),
                                     QString::fromLatin1(meta->classInfo(info).value()));
        }
        standIns.sort();
        for (const QString& line : standIns)
            qInfo("stand-in: %s", qPrintable(line));
        qInfo("%d stand-ins linked", int(standIns.size()));
    }

    // The manager's property types resolve by the names QML and queued
    // signals use.
    void managerPropertyTypesRegistered()
    {
        const QMetaObject& meta = cSystemManager::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            QVERIFY2(property.userType() != QMetaType::UnknownType, property.name());
            QVERIFY2(QMetaType::type(property.typeName()) != QMetaType::UnknownType, property.typeName());
        }
    }
};

ZRM_TEST_MAIN(tst_StandIns)

} // namespace ZRM_TOPIC

#include "tst_standins.moc"
