// stubborn-window TITLE REFUSALS: a window titled TITLE that ignores the
// first REFUSALS requests to close (all of them when REFUSALS is negative),
// as a program whose close request was lost would; the close-window tests
// drive it.

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <cstdlib>

namespace {

class TStubbornWindow : public QWidget {
 public:
  explicit TStubbornWindow(int refusals) : refusals_(refusals) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (refusals_ != 0) {
      if (refusals_ > 0) --refusals_;
      event->ignore();
      return;
    }
    event->accept();
  }

 private:
  int refusals_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3) return 2;
  TStubbornWindow window(std::atoi(argv[2]));
  window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
  window.resize(200, 100);
  window.show();
  return application.exec();
}
