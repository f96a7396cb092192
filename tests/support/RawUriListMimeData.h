#pragma once

// A drag's "text/uri-list" as its bytes, the way another program offers it: QMimeData::setData
// would parse the list into addresses and encode them anew, which is not what a file manager sends.

#include <QByteArray>
#include <QMetaType>
#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace testsupport {

class RawUriListMimeData final : public QMimeData {
public:
    explicit RawUriListMimeData(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        return format == QStringLiteral("text/uri-list") ? QVariant(bytes_) : QVariant();
    }

private:
    QByteArray bytes_;
};

} // namespace testsupport
