/*
 * Holds the facts about one unit as read-only properties, set once by the constructor and joined
 * into a display text on request.
 */
#pragma once
// One unit found on the LAN, as the connection page lists it.

#include <QObject>
#include <QString>

class cAvailableUnit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString unitName READ unitName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString revision READ revision CONSTANT)
    Q_PROPERTY(bool requiresUpdate READ requiresUpdate CONSTANT)
    Q_PROPERTY(QString unitNameAndVersion READ unitNameAndVersion CONSTANT)
public:
    // CONSTANT properties have no change signal, so bindings do not update: a unit whose data
    // differ needs a new object.
    cAvailableUnit(const QString& unitName, const QString& version, const QString& revision,
                   bool requiresUpdate, QObject* parent)
        : QObject(parent), mUnitName(unitName), mVersion(version), mRevision(revision),
          mRequiresUpdate(requiresUpdate)
    {
    }

    QString unitName() const { return mUnitName; }
    QString version() const { return mVersion; }
    QString revision() const { return mRevision; }
    bool requiresUpdate() const { return mRequiresUpdate; }
    QString unitNameAndVersion() const
    {
        // Version and revision are joined without a separator: "Hall", "1.0" and "b" give "Hall
        // (V1.0b)".
        return mUnitName + QStringLiteral(" (V") + mVersion + mRevision + QStringLiteral(")");
    }

private:
    QString mUnitName;
    QString mVersion;
    QString mRevision;
    bool mRequiresUpdate;
};
