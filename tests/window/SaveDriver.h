#pragma once
// Runs the Save command from "Save as ..." and plays the user in every modal
// window it opens: the save dialog gets a path typed into its name field and
// Enter, the question box the given answer, an error box OK.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "ModalDriver.h"

struct SaveRun {
  std::string proposed;                // the name field as the dialog opened
  QStringList nameFilters;             // the dialog's file types
  std::string folder;                  // where the dialog opened
  bool confirmsOverwrite = true;       // whether the dialog asks by itself
  QString defaultSuffix;               // what the dialog would add
  std::vector<std::string> questions;  // caption + "|" + text of each question
  std::vector<std::string> errors;     // the texts of the error boxes
  // Of every message box: its owner, how far its centre lay from its owner's
  // centre, and whether it was as wide as its caption.
  std::vector<const QWidget*> owners;
  std::vector<QPoint> offsets;
  std::vector<bool> captionsFit;
};

// `path` empty: cancels the dialog. `yes`: the answer to a question.
inline SaveRun RunSave(QWidget* saveButton, const std::string& path, bool yes = true) {
  SaveRun run;
  ModalDriver driver([&](QWidget* w) {
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      run.proposed = name->text().toStdString();
      run.nameFilters = dialog->nameFilters();
      run.folder = dialog->directory().absolutePath().toStdString();
      run.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      run.defaultSuffix = dialog->defaultSuffix();
      if (path.empty()) {
        dialog->reject();
        return;
      }
      name->setFocus();
      name->selectAll();
      QTest::keyClicks(name, QString::fromStdString(path));
      QTest::keyClick(name, Qt::Key_Return);
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr) << w->metaObject()->className();
    const QWidget* owner = box->parentWidget();
    run.owners.push_back(owner);
    run.offsets.push_back(owner != nullptr ? box->frameGeometry().center() -
                                                 owner->window()->frameGeometry().center()
                                           : QPoint());
    run.captionsFit.push_back(box->width() >=
                              box->fontMetrics().horizontalAdvance(box->windowTitle()));
    if (box->objectName() == "questionBox") {
      run.questions.push_back((box->windowTitle() + "|" + box->text()).toStdString());
      box->findChild<QPushButton*>(yes ? "yesButton" : "noButton")->click();
    } else {
      run.errors.push_back(box->text().toStdString());
      box->button(QMessageBox::Ok)->click();
    }
  });
  QTest::mouseClick(saveButton, Qt::LeftButton);
  return run;
}
