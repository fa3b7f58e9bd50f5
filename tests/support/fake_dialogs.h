// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "app/dialogs.h"

namespace quellwyn::testing {

// Records message boxes instead of showing them; `onShow` runs while the box would be open.
class FakeDialogs final : public app::Dialogs {
 public:
  struct Shown {
    Icon icon;
    QString title;
    QString text;
  };
  std::vector<Shown> shown;
  std::function<void()> onShow;

  void message(Icon icon, const QString& title, const QString& text) override {
    shown.push_back({icon, title, text});
    if (onShow) onShow();
  }

  // The file dialog answers with `fileToSave` (empty: cancelled) and keeps the types it offered.
  QString fileToSave;
  std::vector<FileType> typesOffered;
  QString saveFileName(const QString&, const std::vector<FileType>& types) override {
    typesOffered = types;
    return fileToSave;
  }

  // The file dialog for a file to read answers with `fileToOpen` (empty: cancelled).
  QString fileToOpen;
  QString openFileName(const QString&, const QString&) override { return fileToOpen; }

  // The question is kept and answered with `answerToAsk`.
  bool answerToAsk = false;
  std::vector<QString> asked;
  bool ask(const QString&, const QString& text) override {
    asked.push_back(text);
    return answerToAsk;
  }
};

}  // namespace quellwyn::testing
