// The skinned window with Qt's scale factor at 2 on a real (virtual)
// display: the window, its shape and its controls all twice their size,
// checked at known pixels of the screen.
#include <QApplication>
#include <QTest>
#include <memory>
#include <optional>

#include "core/launcher_table.h"
#include "platform/message_box.h"
#include "ui/qt/launcher_dlg.h"
#include "ui/qt/pic_button.h"
#include "ui/qt/pic_progress.h"
#include "ui/qt/skin.h"
#include "window_test_util.h"

using ui::CLauncherDlg;

namespace {

constexpr int kScale = 2;
constexpr QRgb kMagenta = 0xFFFF00FF;

// The screen's device pixels that show one logical pixel of the window.
class ScaledShot {
 public:
  ScaledShot(QImage screen, QPoint device_origin)
      : screen_(std::move(screen)), origin_(device_origin) {}

  // True when every device pixel of logical pixel `at` (window coordinates)
  // shows `colour`; otherwise says which one differs.
  bool Shows(QPoint at, QRgb colour) const {
    for (int dy = 0; dy < kScale; ++dy) {
      for (int dx = 0; dx < kScale; ++dx) {
        QPoint device = origin_ + at * kScale + QPoint(dx, dy);
        if (screen_.pixel(device) != colour) {
          qWarning("logical (%d, %d), device (%d, %d): %08x, expected %08x", at.x(), at.y(),
                   device.x(), device.y(), screen_.pixel(device), colour);
          return false;
        }
      }
    }
    return true;
  }
  const QImage& screen() const { return screen_; }
  // The device pixel `offset` away from the window's device origin.
  QRgb Device(QPoint offset) const { return screen_.pixel(origin_ + offset); }

 private:
  QImage screen_;
  QPoint origin_;
};

}  // namespace

class LauncherWindowScaledTest : public QObject {
  Q_OBJECT

  static constexpr int kWidth = 1042, kHeight = 710;  // the background's size
  static constexpr QRgb kGreen = window_test::Backdrop::kColour;

 private slots:
  void initTestCase() {
    ui::InitSkinResources();
    QVERIFY(core::LoadLauncherTable(std::string(LAUNCHER_SOURCE_DIR) + "/res/launcher_table.ini"));
    qunsetenv("LAUNCHER_ANSWERS");
    platform::ResetScriptedAnswers();
    QCOMPARE(qApp->devicePixelRatio(), qreal(kScale));
    QVERIFY(behind_.Show());
  }

  // Each case starts from the shaped window in front of the backdrop, its
  // bar filled 225 of 451 pixels.
  void init() {
    dlg_ = std::make_unique<CLauncherDlg>(std::nullopt, std::nullopt);
    background_ = dlg_->background().toImage();
    QCOMPARE(background_.size(), QSize(kWidth, kHeight));
    dlg_->setMask(ui::ShapeFromPicture(dlg_->background()));
    dlg_->progress()->SetRange(100);
    QVERIFY(dlg_->progress()->SetPos(50));
    dlg_->move(50, 50);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    shot_ = Grab();
    QVERIFY2(shot_, "the screen is too small for the window at twice its size (see XVFB_SCREEN)");
    shot_->screen().save(QDir::temp().filePath("launcher-window-scaled.png"));
  }
  void cleanup() {
    shot_.reset();
    dlg_.reset();
  }

  void shapeScalesWithTheWindow() {
    // The shape's outline at its doubled place: the rim at the middle of
    // each side, the backdrop right beyond it.
    const int w = kWidth, h = kHeight;
    for (auto [rim, out] : {std::pair{QPoint(1017, h / 2), QPoint(1018, h / 2)},
                            std::pair{QPoint(24, h / 2), QPoint(23, h / 2)},
                            std::pair{QPoint(w / 2, 685), QPoint(w / 2, 686)},
                            std::pair{QPoint(w / 2, 24), QPoint(w / 2, 23)}}) {
      QVERIFY(Bg(rim) != kMagenta);
      QCOMPARE(Bg(out), kMagenta);
      QVERIFY(shot_->Shows(rim, Bg(rim)));
      QVERIFY(shot_->Shows(out, kGreen));
    }

    // The cut-outs at their doubled places: a corner and the notch in the
    // left wing. Where the notch would be were the shape left unscaled, the
    // window shows.
    for (QPoint cut : {QPoint(2, 2), QPoint(76, 430)}) {
      QCOMPARE(Bg(cut), kMagenta);
      QVERIFY(shot_->Shows(cut, kGreen));
    }
    QPoint unscaled_notch = QPoint(76, 430) / kScale;
    QVERIFY(Bg(unscaled_notch) != kMagenta);
    QVERIFY(shot_->Shows(unscaled_notch, Bg(unscaled_notch)));
    QVERIFY(shot_->Shows(QPoint(60, 200), Bg(QPoint(60, 200))));
  }

  void controlsSitAtTheirDoubledRectangles() {
    // The start button's (disabled) picture fills its doubled rectangle.
    const QImage start = QPixmap(QStringLiteral(":/skin/start_disabled.png")).toImage();
    QCOMPARE(start.size(), CLauncherDlg::kStartRect.size());
    const QPoint start_at = CLauncherDlg::kStartRect.topLeft();
    for (int y = 0; y < start.height(); ++y) {
      for (int x = 0; x < start.width(); ++x) {
        if (qAlpha(start.pixel(x, y)) != 255) continue;
        QVERIFY(shot_->Shows(start_at + QPoint(x, y), start.pixel(x, y)));
      }
    }

    // The bar at its doubled rectangle, its fill (one colour across, as
    // the one-pixel fill picture is stretched) ending at twice 225 pixels.
    const QRect bar = CLauncherDlg::kProgressRect;
    const QImage drawn = dlg_->progress()->grab().toImage();
    QCOMPARE(drawn.size(), bar.size() * kScale);
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        QCOMPARE(shot_->Device(bar.topLeft() * kScale + QPoint(x, y)), drawn.pixel(x, y));
      }
    }
    const int mid = drawn.height() / 2;
    for (int x = 0; x < 225 * kScale; ++x) QCOMPARE(drawn.pixel(x, mid), drawn.pixel(0, mid));
    QVERIFY(drawn.pixel(225 * kScale, mid) != drawn.pixel(0, mid));
    const QImage fill = QPixmap(QStringLiteral(":/skin/progress_fill.png")).toImage();
    bool a_fill_row = false;
    for (int y = 0; y < fill.height(); ++y) a_fill_row |= fill.pixel(0, y) == drawn.pixel(0, mid);
    QVERIFY(a_fill_row);
  }

  void unshapedWindowCoversTwiceTheBackground() {
    // Without its shape the window covers twice the background's size: the
    // background's corner pixels at the device rectangle's corners, and the
    // backdrop right beyond.
    dlg_->clearMask();
    std::optional<ScaledShot> whole = Grab();
    QVERIFY(whole);
    const int w = kWidth, h = kHeight;
    for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}) {
      QVERIFY(whole->Shows(corner, Bg(corner)));
    }
    QCOMPARE(whole->Device({kScale * w, kScale * h - 1}), kGreen);
    QCOMPARE(whole->Device({kScale * w - 1, kScale * h}), kGreen);
    QCOMPARE(whole->Device({-1, 0}), kGreen);
    QCOMPARE(whole->Device({0, -1}), kGreen);
  }

 private:
  QRgb Bg(QPoint at) const { return background_.pixel(at); }

  // The screen once the window has painted; nothing when the window at
  // twice its size does not fit on it.
  std::optional<ScaledShot> Grab() {
    QTest::qWait(200);
    QImage screen = window_test::GrabScreen();
    const QPoint origin = dlg_->mapToGlobal(QPoint(0, 0)) * kScale;
    if (!QRect(QPoint(0, 0), screen.size()).contains(QRect(origin, background_.size() * kScale))) {
      return std::nullopt;
    }
    return ScaledShot(std::move(screen), origin);
  }

  window_test::Backdrop behind_;
  std::unique_ptr<CLauncherDlg> dlg_;
  QImage background_;
  std::optional<ScaledShot> shot_;
};

int main(int argc, char** argv) {
  // The scale factor is read when the application starts.
  qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
  QApplication app(argc, argv);
  LauncherWindowScaledTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "launcher_window_scaled_qtest.moc"
