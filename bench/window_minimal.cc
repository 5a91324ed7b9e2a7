// A minimal Qt dialog of the launcher window's size: appends "window
// painted" to the file LAUNCHER_TRACE names at its first paint, then runs
// until it is killed. The start-up benchmark's floor. Built a second time
// linked with the web engine (WITH_WEB_ENGINE) to show what linking it
// would cost before the first paint (the launcher loads it with its page
// module only after that).
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#if WITH_WEB_ENGINE
#include <QWebEngineProfile>
#endif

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
#if WITH_WEB_ENGINE
  // Keeps the library linked; never true in the benchmark.
  if (std::getenv("WINDOW_MINIMAL_USE_WEB_ENGINE")) QWebEngineProfile::defaultProfile();
#endif
  return app.exec();
}
