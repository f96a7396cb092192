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
    // How often the list was read: from another program each read asks the source again.
    int Reads() const { return reads_; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        if (format != QStringLiteral("text/uri-list"))
            return {};
        ++reads_;
        return QVariant(bytes_);
    }

private:
    QByteArray bytes_;
    mutable int reads_ = 0;
};

} // namespace testsupport
