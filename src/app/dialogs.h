// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace quellwyn::app {

// Modal message boxes, behind an interface so that handlers run in tests without a display.
class Dialogs {
 public:
  enum class Icon { None, Information, Exclamation, Critical };

  virtual ~Dialogs() = default;
  // Shows the message with one OK button and returns when the user has closed it.
  virtual void message(Icon icon, const QString& title, const QString& text) = 0;
  // The desktop's dialog for a file to write. `types` pairs a name with its extension, the first
  // chosen at the start; a name typed without an extension gets the chosen type's. Empty when
  // the user cancels.
  struct FileType {
    QString name;
    QString extension;
  };
  virtual QString saveFileName(const QString& title, const std::vector<FileType>& types) = 0;
};

class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void message(Icon icon, const QString& title, const QString& text) override;
  QString saveFileName(const QString& title, const std::vector<FileType>& types) override;

 private:
  QWidget* parent_;
};

}  // namespace quellwyn::app
