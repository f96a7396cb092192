#pragma once

// A resource set for document tests: type and name, both as the program stores them.

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <utility>

#include "controls/ResourceProvider.h"

class TFakeResources : public IResourceProvider {
public:
    TFakeResources& Add(int type, const QString& name, const QByteArray& bytes)
    {
        items_[{QString::number(type), name}] = bytes;
        return *this;
    }
    // Exact match on the stored (upper-case) name, as the compiled-in resources behave.
    [[nodiscard]] std::optional<QByteArray> Find(const QString& type, const QString& name) const override
    {
        const auto found = items_.find({type, name});
        if (found == items_.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::map<std::pair<QString, QString>, QByteArray> items_;
};
