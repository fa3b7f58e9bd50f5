// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace quellwyn::testing {

// A record file (the study record, the song log) in a data folder of its own, removed with the
// test: what the program wrote is read back as bytes, and damage is written in by hand.
class RecordFile {
 public:
  // `pathIn`: the record's path inside a data folder, as the program names it.
  explicit RecordFile(const std::function<QString(const QString&)>& pathIn)
      : path_(pathIn(folder_.path())) {}
  const QString& path() const { return path_; }
  QString folder() const { return folder_.path(); }
  QByteArray contents() const {
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void write(const QByteArray& bytes) const {
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      ADD_FAILURE() << "cannot write " << path_.toStdString();
  }

 private:
  QTemporaryDir folder_;
  QString path_;
};

}  // namespace quellwyn::testing
