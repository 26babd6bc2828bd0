#include "widgets/ColorDialog.h"

#include <QAbstractSpinBox>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "widgets/Controls.h"
#include "widgets/Qt.h"

namespace {

// Every widget inside `layout`, however deep.
void CollectWidgets(QLayout* layout, std::vector<QWidget*>& widgets) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() != nullptr) widgets.push_back(item->widget());
    if (item->layout() != nullptr) CollectWidgets(item->layout(), widgets);
  }
}

// Enter in a field of the colour's values (the spin boxes and the HTML
// name) adds the colour to the custom colours, as the "Add to Custom
// Colors" button does, instead of closing the whole chooser with OK.
class TEnterAddsColor : public QObject {
 public:
  TEnterAddsColor(QPushButton* add, QObject* parent) : QObject(parent), add_(add) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<const QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The typed value is taken first, as leaving the field takes it.
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched)) spin->interpretText();
        add_->click();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPushButton* add_;
};

// Closes the custom-colour part of Qt's colour dialog: the spectrum, the
// luminance bar, the colour's values and the buttons that add or pick a
// colour stay hidden until "Define Custom Colors >>" opens them. The basic
// colours and the custom-colour slots show from the start. Where the dialog
// is not built as expected, it stays as Qt shows it.
void StartClosed(QColorDialog& dialog) {
  // Qt's layout: the basic and custom colours on the left, the custom-colour
  // part on the right, the buttons below.
  QLayout* top = dialog.layout();
  QLayout* sides = top != nullptr && top->count() > 0 ? top->itemAt(0)->layout() : nullptr;
  if (sides == nullptr || sides->count() != 2) return;
  QLayout* left = sides->itemAt(0)->layout();
  QLayout* right = sides->itemAt(1)->layout();
  if (left == nullptr || right == nullptr) return;

  std::vector<QWidget*> custom;
  CollectWidgets(right, custom);
  std::vector<QWidget*> leftWidgets;
  CollectWidgets(left, leftWidgets);
  QPushButton* add = nullptr;
  for (QWidget* w : leftWidgets) {
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      custom.push_back(w);
      if (button->text().contains("Custom")) add = button;
    }
  }
  if (add != nullptr) {
    auto* enterAdds = new TEnterAddsColor(add, &dialog);
    // The fields sit inside Qt's own widget for the colour's values.
    for (QWidget* w : custom) {
      for (QWidget* field : w->findChildren<QWidget*>()) {
        // A spin box's own line edit hands its keys to the spin box.
        if (qobject_cast<QAbstractSpinBox*>(field) != nullptr ||
            (qobject_cast<QLineEdit*>(field) != nullptr &&
             qobject_cast<QAbstractSpinBox*>(field->parentWidget()) == nullptr)) {
          field->installEventFilter(enterAdds);
        }
      }
    }
  }
  auto* define = NewControl<QPushButton>("defineCustomColors", &dialog, "&Define Custom Colors >>");
  define->setAutoDefault(false);
  left->addWidget(define);
  for (QWidget* w : custom) w->hide();
  QObject::connect(define, &QPushButton::clicked, &dialog, [&dialog, define, custom] {
    for (QWidget* w : custom) w->show();
    define->setEnabled(false);
    dialog.adjustSize();
  });
  dialog.adjustSize();
}

}  // namespace

TColorDialog::TColorDialog() {
  CustomColors.fill(QColor(Qt::white));
}

bool TColorDialog::Execute(QWidget* owner) {
  // Qt keeps one set of custom colours for the whole process; this chooser's
  // own set is put in before and taken back only on OK.
  for (int i = 0; i < static_cast<int>(CustomColors.size()); ++i) {
    QColorDialog::setCustomColor(i, CustomColors[i]);
  }
  QColorDialog dialog(ToQColor(Color), owner);
  dialog.setObjectName("colorDialog");
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  StartClosed(dialog);
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (ok) {
    Color = FromQColor(dialog.selectedColor());
    for (int i = 0; i < static_cast<int>(CustomColors.size()); ++i) {
      CustomColors[i] = QColorDialog::customColor(i);
    }
  }
  for (int i = 0; i < static_cast<int>(CustomColors.size()); ++i) {
    QColorDialog::setCustomColor(i, CustomColors[i]);
  }
  return ok;
}
