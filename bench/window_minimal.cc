// A minimal Qt dialog of the launcher window's size: appends "window
// painted" to the file LAUNCHER_TRACE names at its first paint, then runs
// until it is killed. The start-up benchmark's floor.
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

namespace {

class MinimalDialog : public QDialog {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(22, 40, 78));
    if (painted_) return;
    painted_ = true;
    if (const char* path = std::getenv("LAUNCHER_TRACE")) {
      if (std::FILE* f = std::fopen(path, "a")) {
        std::fputs("window\tpainted\n", f);
        std::fclose(f);
      }
    }
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  MinimalDialog dialog;
  dialog.setFixedSize(1042, 710);
  dialog.show();
  return app.exec();
}
