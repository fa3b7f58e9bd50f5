// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <vector>

class QTranslator;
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
  // The desktop's dialog for a file to read; `filter` as Qt writes it ("MIDI (*.mid);;…").
  // Empty when the user cancels.
  virtual QString openFileName(const QString& title, const QString& filter) = 0;
  // Asks before something that cannot be undone; true when the user goes on.
  virtual bool ask(const QString& title, const QString& text) = 0;
};

// Qt's own words, such as a message box's button and the file dialog's labels, in the interface's
// language whatever the desktop's. Null, after a line in the log, where Debian's
// qt6-translations-l10n is not installed: those words then stay in English.
std::unique_ptr<QTranslator> LoadQtTranslation();

class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void message(Icon icon, const QString& title, const QString& text) override;
  QString saveFileName(const QString& title, const std::vector<FileType>& types) override;
  QString openFileName(const QString& title, const QString& filter) override;
  bool ask(const QString& title, const QString& text) override;

 private:
  QWidget* parent_;
};

}  // namespace quellwyn::app
