#pragma once

// Where the drawn controls find their pictures: a resource is named by a type ("SVGICONS",
// "PNGICONS-144DPI", ...) and a name (looked up without regard to letter case). The program reads
// its compiled-in Qt resources; tests hand in their own provider.

#include <QByteArray>
#include <QString>

#include <optional>

class IResourceProvider {
public:
    virtual ~IResourceProvider() = default;
    // The bytes of resource TYPE/NAME, or nothing when there is no such resource.
    [[nodiscard]] virtual std::optional<QByteArray> Find(const QString& type, const QString& name) const = 0;
};

// The program's own resources, ":/res/<TYPE>/<NAME>" with both parts in upper case.
class TQtResourceProvider : public IResourceProvider {
public:
    [[nodiscard]] std::optional<QByteArray> Find(const QString& type, const QString& name) const override;
};
