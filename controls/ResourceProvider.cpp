/*
 * Reads a compiled-in Qt resource, upper-casing both type and name to build its path.
 */
#include "controls/ResourceProvider.h"

#include <QFile>

std::optional<QByteArray> TQtResourceProvider::Find(const QString& type, const QString& name) const
{
    QFile file(QStringLiteral(":/res/") + type.toUpper() + QLatin1Char('/') + name.toUpper());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}
