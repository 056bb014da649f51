/*
 * Matches the whole text against one pattern, built once, so surrounding spaces fail while leading
 * zeros such as 010 pass.
 */
#include "nIPAddressRule.h"

#include <QRegularExpression>

namespace nIPAddressRule
{
bool IsIPAddressValid(const QString& address)
{
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(
        QStringLiteral("((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-4]|2[0-4][0-9]|[01]?[0-9][0-9]?)")));
    return expression.match(address).hasMatch();
}
} // namespace nIPAddressRule
