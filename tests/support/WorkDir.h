#pragma once

#include <QString>
#include <QTemporaryDir>

#include <string>

namespace probe::test {

// A fresh folder for a test's files (a simulator's link and log, a scratch file, devices that
// refuse), removed with everything in it afterwards.
class WorkDir {
  public:
    QString path() const { return m_dir.path(); }
    std::string file(const char* name) const { return m_dir.filePath(name).toStdString(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

  private:
    QTemporaryDir m_dir;
};

} // namespace probe::test
