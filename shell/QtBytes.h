#pragma once

// Where Qt's strings meet the program's bytes: names are kept as the bytes they are, and a text
// from Qt becomes bytes in one way only.

#include <QString>

#include <string>

// TEXT as UTF-8 bytes.
[[nodiscard]] std::string Utf8Bytes(const QString& text);

// The user's home folder as the file system's bytes (as the toolkit finds it: HOME, cleaned).
[[nodiscard]] std::string HomeFolderBytes();
