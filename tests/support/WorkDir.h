#pragma once

#include "TempDir.h"

#include <QString>

#include <string>

namespace probe::test {

// A fresh folder for a test's files, removed with everything in it afterwards (TempDir), with
// its paths as Qt takes them.
class WorkDir {
  public:
    QString path() const { return QString::fromStdString(m_dir.path().string()); }
    std::string file(const char* name) const { return m_dir.file(name); }
    QString filePath(const QString& name) const {
        return QString::fromStdString(m_dir.file(name.toStdString()));
    }

  private:
    TempDir m_dir;
};

} // namespace probe::test
