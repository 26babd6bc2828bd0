#include "widgets/Application.h"

#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <new>

#include "platform/Exceptions.h"
#include "platform/Font.h"
#include "platform/RunTime.h"
#include "widgets/Form.h"
#include "widgets/MessageBox.h"

TApplication* Application = nullptr;

std::string ErrorBoxText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

int ScreenPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 96;
  const int ppi = qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio());
  return ppi > 0 ? ppi : 96;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  Application = this;
  // The program keeps nothing between runs. Qt's own file and colour dialogs
  // would remember folders and custom colours in the user's configuration;
  // point Qt's user settings at a place that can hold no file.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, "/dev/null");
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, "/dev/null");
}

TApplication::~TApplication() {
  // The forms go before the application object they were built on.
  forms_.clear();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  PixelsPerInch = ScreenPixelsPerInch();
  ReadDecimalSeparator();
}

void TApplication::DoCreate(TForm& form) {
  Guard([&form] {
    if (form.OnCreate) form.OnCreate(&form);
  });
}

int TApplication::Run() {
  if (mainForm_ != nullptr) mainForm_->show();
  return exec();
}

void TApplication::HandleException() {
  try {
    throw;
  } catch (const Exception& e) {
    ShowException(e.Message);
  } catch (const std::bad_alloc&) {
    ShowException("Out of memory");
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown error");
  }
}

void TApplication::ShowException(const std::string& message) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  const QPointer<QWidget> previousWindow = activeWindow();
  const QPointer<QWidget> previousFocus = focusWidget();

  // Owned by the main window whatever was active, so that it stands over it.
  TMessageBox box(QMessageBox::Critical, QString::fromStdString(Title),
                  QString::fromStdString(ErrorBoxText(message)), MessageOwner());
  box.setObjectName("errorBox");
  box.addButton(QMessageBox::Ok);
  box.exec();

  if (previousWindow) previousWindow->activateWindow();
  if (previousFocus) previousFocus->setFocus(Qt::OtherFocusReason);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
    return false;
  }
}

bool TApplication::event(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) ReadDecimalSeparator();
  return QApplication::event(event);
}
