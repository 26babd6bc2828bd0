#pragma once
// How the window and the choosers make their controls: each one in a single
// call that builds it on its parent, names it and places it.

#include <QRect>
#include <QWidget>
#include <utility>

// A control of class T built from `args` and `parent`, named `name`.
template <class T, class... Args>
T* NewControl(const char* name, QWidget* parent, Args&&... args) {
  T* control = new T(std::forward<Args>(args)..., parent);
  control->setObjectName(name);
  return control;
}

// The same at `bounds` in the parent's client area. Bounds without a size
// place the control's top-left corner and give it its natural size.
template <class T, class... Args>
T* PlaceControl(const char* name, QWidget* parent, const QRect& bounds, Args&&... args) {
  T* control = NewControl<T>(name, parent, std::forward<Args>(args)...);
  if (bounds.isEmpty()) {
    control->move(bounds.topLeft());
    control->adjustSize();
  } else {
    control->setGeometry(bounds);
  }
  return control;
}
