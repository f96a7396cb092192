/*
 * Turns Qt strings into std::string bytes: text as UTF-8, and the home folder in the file system's
 * encoding.
 */
#include "shell/QtBytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

std::string Utf8Bytes(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The size is passed explicitly, so embedded zero bytes are kept.
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

std::string HomeFolderBytes() { return QFile::encodeName(QDir::homePath()).toStdString(); }
