// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace quellwyn::app {

// Modal message boxes, behind an interface so that handlers run in tests without a display.
class Dialogs {
 public:
  enum class Icon { None, Information, Exclamation, Critical };

  virtual ~Dialogs() = default;
  // Shows the message with one OK button and returns when the user has closed it.
  virtual void message(Icon icon, const QString& title, const QString& text) = 0;
};

class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void message(Icon icon, const QString& title, const QString& text) override;

 private:
  QWidget* parent_;
};

}  // namespace quellwyn::app
