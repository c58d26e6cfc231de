// File paths between Qt's text and the file system's bytes, which the engine works with.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace skerrivel {

inline std::string ToFileSystemPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

inline QString FromFileSystemPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace skerrivel
