// File paths between Qt's text and the file system's bytes, which the engine works with.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

namespace skerrivel {

inline std::string ToFileSystemPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

inline QString FromFileSystemPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// path from the root: a relative one from the current folder, its "." parts and doubled slashes
// left out. Links and ".." stay, for either may lead elsewhere than the text says.
inline std::string AbsolutePath(const std::string& path) {
  std::filesystem::path absolute;
  for (const std::filesystem::path& part : std::filesystem::absolute(path)) {
    if (part != "." && !part.empty())
      absolute /= part;
  }
  return absolute.string();
}

}  // namespace skerrivel
