// The skinned window on a real (virtual) display: pictures at known pixels,
// the window's shape, the bar's fill, the labels, dragging, keys, and
// notifications and boxes from a worker thread.
#include <QApplication>
#include <QBitmap>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <thread>

#include "core/launcher_table.h"
#include "platform/message_box.h"
#include "platform/window_channel.h"
#include "ui/qt/box_icon.h"
#include "ui/qt/launcher_dlg.h"
#include "ui/qt/pic_button.h"
#include "ui/qt/pic_progress.h"
#include "ui/qt/skin.h"
#include "ui/qt/transparent_static.h"
#include "window_test_util.h"

using ui::CLauncherDlg;
using ui::CPicButtion;

namespace {

using window_test::Builtin;
using window_test::PixelOf;

// Sends the pointer into or out of a widget the way the display does.
void Enter(QWidget* w) {
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(w, &enter);
}
void Leave(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
}

}  // namespace

class LauncherWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ui::InitSkinResources();
    QVERIFY(core::LoadLauncherTable(std::string(LAUNCHER_SOURCE_DIR) + "/res/launcher_table.ini"));
    qunsetenv("LAUNCHER_ANSWERS");
    platform::ResetScriptedAnswers();
  }

  void buttonsShowEachStatePicture() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    CPicButtion* start = dlg.start_button();
    const QPoint at(40, 41);
    QRgb normal = Builtin("start.png", at);
    QRgb hover = Builtin("start_hover.png", at);
    QRgb disabled = Builtin("start_disabled.png", at);
    QVERIFY(normal != hover && normal != disabled && hover != disabled);
    // Disabled at first, and still under the pointer.
    QCOMPARE(PixelOf(start, at), disabled);
    Enter(start);
    QCOMPARE(PixelOf(start, at), disabled);
    start->setEnabled(true);
    QCOMPARE(PixelOf(start, at), hover);
    Leave(start);
    QCOMPARE(PixelOf(start, at), normal);
    // Pressed shows the normal picture.
    start->setDown(true);
    QCOMPARE(PixelOf(start, at), normal);
    start->setDown(false);
    for (auto [button, normal_name, hover_name] :
         {std::tuple{dlg.minimise_button(), "minimise.png", "minimise_hover.png"},
          std::tuple{dlg.close_button(), "close.png", "close_hover.png"}}) {
      QPoint p(14, 10);
      QVERIFY(Builtin(normal_name, p) != Builtin(hover_name, p));
      QCOMPARE(PixelOf(button, p), Builtin(normal_name, p));
      Enter(button);
      QCOMPARE(PixelOf(button, p), Builtin(hover_name, p));
      Leave(button);
      QCOMPARE(PixelOf(button, p), Builtin(normal_name, p));
    }
  }

  void progressRangeAndPositionRules() {
    ui::CPicProgress bar;
    QVERIFY(bar.SetPos(0) == false);  // 1 to 100 at construction
    bar.SetRange(100);
    QCOMPARE(bar.low(), 0);
    QCOMPARE(bar.high(), 100);
    QVERIFY(bar.SetPos(100));
    QVERIFY(!bar.SetPos(101));
    QVERIFY(!bar.SetPos(-1));
    QCOMPARE(bar.pos(), 100);
    bar.SetRange(-1);
    QCOMPARE(bar.low(), -1);
    QCOMPARE(bar.high(), 0);
    QCOMPARE(bar.pos(), 100);  // the range alone leaves the position
    QVERIFY(bar.SetPos(0));
    QCOMPARE(bar.FillWidth(451), 0);
    bar.SetRange(0);
    QVERIFY(!bar.SetPos(1));
    QVERIFY(bar.SetPos(0));
  }

  void progressFillWidthOnScreen_data() {
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("fill");
    QTest::newRow("empty") << 100 << 0 << 0;
    QTest::newRow("full") << 100 << 100 << 451;
    QTest::newRow("truncated") << 3000000 << 1500000 << 225;
    QTest::newRow("one") << 451 << 1 << 1;
  }
  void progressFillWidthOnScreen() {
    QFETCH(int, range);
    QFETCH(int, pos);
    QFETCH(int, fill);
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    ui::CPicProgress* bar = dlg.progress();
    bar->SetRange(range);
    QVERIFY(bar->SetPos(pos));
    QCOMPARE(bar->FillWidth(451), fill);
    QImage image = bar->grab().toImage();
    QCOMPARE(image.size(), QSize(451, 8));
    QRgb fill_colour = Builtin("progress_fill.png", QPoint(0, 3));
    QRgb track_colour = Builtin("progress_track.png", QPoint(6, 3));
    if (fill > 0) QCOMPARE(image.pixel(fill - 1, 3), fill_colour);
    // The track's inside (its first and last columns are its frame).
    if (fill < 400) QCOMPARE(image.pixel(fill + 40, 3), track_colour);
  }

  void labelsStartWithTheirTextsAndColour() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    QCOMPARE(dlg.status_label()->text(), QStringLiteral("state"));
    QCOMPARE(dlg.rate_label()->text(), QStringLiteral("progress"));
    QCOMPARE(dlg.game_version_label()->text(), QStringLiteral("GameVer"));
    QCOMPARE(dlg.latest_version_label()->text(), QString());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Game Launcher"));
    QCOMPARE(dlg.size(), QSize(1042, 710));
    QCOMPARE(dlg.start_button()->geometry(), QRect(713, 511, 218, 82));
    QCOMPARE(dlg.progress()->geometry(), QRect(246, 558, 451, 8));
    // Text pixels in the label's colour, the background elsewhere.
    dlg.status_label()->SetText(QStringLiteral("WWWW MMMM WWWW MMMM WWWW MMMM WWWW"));
    QImage long_text = dlg.grab(CLauncherDlg::kStatusRect).toImage();
    int coloured = 0;
    for (int y = 0; y < long_text.height(); ++y) {
      for (int x = 0; x < long_text.width(); ++x) {
        coloured += long_text.pixel(x, y) == CLauncherDlg::kLabelColor;
      }
    }
    QVERIFY(coloured > 20);
    // A shorter text leaves nothing of the longer one.
    dlg.status_label()->SetText(QStringLiteral("i"));
    QImage short_text = dlg.grab(CLauncherDlg::kStatusRect).toImage();
    QImage under = dlg.background().toImage().copy(CLauncherDlg::kStatusRect);
    for (int y = 0; y < short_text.height(); ++y) {
      // Up to where the start button begins to cover the label's rectangle.
      for (int x = 30; x < 713 - 245; ++x) {
        QCOMPARE(short_text.pixel(x, y), under.pixel(x, y));
      }
    }
  }

  void shapeCutsOutTheMagentaPixels() {
    QPixmap plain(20, 10);
    plain.fill(Qt::blue);
    QCOMPARE(ui::ShapeFromPicture(plain), QRegion(0, 0, 20, 10));
    QPixmap magenta(20, 10);
    magenta.fill(QColor(255, 0, 255));
    QVERIFY(ui::ShapeFromPicture(magenta).isEmpty());
    QImage one = plain.toImage();
    one.setPixel(3, 4, qRgb(255, 0, 255));
    QRegion shape = ui::ShapeFromPicture(QPixmap::fromImage(one));
    QVERIFY(!shape.contains(QPoint(3, 4)));
    QVERIFY(shape.contains(QPoint(2, 4)) && shape.contains(QPoint(4, 4)));

    // On the display: what lies behind shows through the corner and the
    // notch in the left wing.
    window_test::Backdrop behind;
    QVERIFY(behind.Show());
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    dlg.setMask(ui::ShapeFromPicture(dlg.background()));
    dlg.move(100, 100);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(200);
    QImage screen = window_test::GrabScreen();
    const QRgb green = window_test::Backdrop::kColour;
    QCOMPARE(screen.pixel(100 + 2, 100 + 2), green);     // a corner
    QCOMPARE(screen.pixel(100 + 40, 100 + 430), green);  // the notch
    QCOMPARE(screen.pixel(100 + 60, 100 + 200), dlg.background().toImage().pixel(60, 200));
    screen.save(QDir::temp().filePath("launcher-window-shape.png"));
  }

  void builtInPicturesAndShapeAreReadAheadAsTheToolkitReadsThem() {
    // Read ahead on another thread with the PNG library, every built-in
    // picture has the toolkit's own reader's pixels, and the background's
    // shape is the region of its mask of non-magenta pixels.
    ui::PrefetchBuiltInPictures();
    ui::SkinBackground background = ui::LoadSkinBackground(QString());
    QImage reference(QStringLiteral(":/skin/background.png"));
    QCOMPARE(background.picture.toImage().convertToFormat(QImage::Format_ARGB32),
             reference.convertToFormat(QImage::Format_ARGB32));
    QRegion mask(QBitmap::fromImage(reference.convertToFormat(QImage::Format_RGB32)
                                        .createMaskFromColor(qRgb(255, 0, 255), Qt::MaskInColor)));
    QVERIFY(!mask.isEmpty() && mask != QRegion(reference.rect()));
    // The same pixels, however the two split them into rectangles.
    QVERIFY((background.shape ^ mask).isEmpty());
    for (const char* name :
         {"background.png", "icon.png", "start.png", "start_hover.png", "start_disabled.png",
          "minimise.png", "minimise_hover.png", "close.png", "close_hover.png",
          "progress_track.png", "progress_fill.png"}) {
      QImage qt(QStringLiteral(":/skin/") + name);
      QVERIFY2(!qt.isNull(), name);
      QCOMPARE(ui::ReadBuiltInPicture(name).convertToFormat(QImage::Format_ARGB32),
               qt.convertToFormat(QImage::Format_ARGB32));
      QCOMPARE(
          ui::LoadSkinPicture(QString(), name).toImage().convertToFormat(QImage::Format_ARGB32),
          qt.convertToFormat(QImage::Format_ARGB32));
    }
    QVERIFY(ui::ReadBuiltInPicture(QStringLiteral("no-such.png")).isNull());
  }

  void dragFromAnUncoveredPointMovesTheWindow() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    dlg.move(50, 60);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QPoint start = dlg.pos();
    QPoint local(60, 200);
    QPoint global = dlg.mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&dlg, &press);
    QMouseEvent move(QEvent::MouseMove, local + QPoint(30, 20), global + QPoint(30, 20),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPoint(30, 20), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &release);
    QTRY_COMPARE(dlg.pos(), start + QPoint(30, 20));
    // After the release, moving the pointer drags nothing.
    QMouseEvent later(QEvent::MouseMove, local, global + QPoint(90, 90), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &later);
    QTest::qWait(50);
    QCOMPARE(dlg.pos(), start + QPoint(30, 20));
  }

  void buttonsClickOnceEvenOnDoubleClickAndTabReachesThem() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    {
      CPicButtion button;
      button.resize(29, 31);
      button.show();
      QVERIFY(QTest::qWaitForWindowExposed(&button));
      QSignalSpy clicked(&button, &QAbstractButton::clicked);
      // A double click arrives as press, release, double click, release:
      // the second press is a click as the first is.
      QPointF at(10, 10);
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(type, at, button.mapToGlobal(at), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &e);
      }
      QCOMPARE(clicked.count(), 2);
    }
    // Tab reaches the enabled buttons; each carries an accessible name.
    dlg.activateWindow();
    QApplication::setActiveWindow(&dlg);
    dlg.start_button()->setEnabled(true);
    dlg.start_button()->setFocus();
    QVERIFY(dlg.start_button()->hasFocus());
    QTest::keyClick(&dlg, Qt::Key_Tab);
    QVERIFY(dlg.minimise_button()->hasFocus());
    QTest::keyClick(&dlg, Qt::Key_Tab);
    QVERIFY(dlg.close_button()->hasFocus());
    for (QWidget* w : std::initializer_list<QWidget*>{dlg.start_button(), dlg.minimise_button(),
                                                      dlg.close_button(), dlg.progress()}) {
      QVERIFY(!w->accessibleName().isEmpty());
    }
  }

  void showRequestRestoresAMinimisedWindow() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.showMinimized();
    QVERIFY(dlg.windowState() & Qt::WindowMinimized);
    dlg.Handle({platform::kShowNormalMessage, 0, 0, {}});
    QVERIFY(!(dlg.windowState() & Qt::WindowMinimized));
    QVERIFY(dlg.isVisible());
  }

  void escapeEndsTheModalRun() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    QTimer::singleShot(300, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
  }

  void notificationsChangeWhatTheWindowShows() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    auto text = [&](uint32_t m, const char* t) { dlg.Handle({m, 0, 0, t}); };
    auto num = [&](uint32_t m, int64_t w, int64_t l) { dlg.Handle({m, w, l, {}}); };
    text(ui::UM_STATUS_TEXT, "100%d done");
    QCOMPARE(dlg.status_label()->text(), QStringLiteral("100%d done"));
    QCOMPARE(dlg.rate_label()->text(), QString());
    num(ui::UM_DOWNLOAD_RATE, 1536, 7);
    QCOMPARE(dlg.rate_label()->text(), QStringLiteral("1.5 KiB/s"));
    QCOMPARE(dlg.status_label()->text(),
             QStringLiteral("0 %, 7 KiB left, about 5 s to go  100%d done"));
    text(ui::UM_GAME_VERSION, "1.2");
    QVERIFY(dlg.game_version_label()->text().endsWith(QStringLiteral("1.2")));
    text(ui::UM_LATEST_GAME_VERSION, "1.3");
    QVERIFY(dlg.latest_version_label()->text().endsWith(QStringLiteral("1.3")));
    num(ui::UM_PROGRESS_RANGE, 1000, 0);
    num(ui::UM_PROGRESS_POS, 500, 0);
    QCOMPARE(dlg.progress()->pos(), 500);
    num(ui::UM_PROGRESS_POS, 1001, 0);
    QCOMPARE(dlg.progress()->pos(), 500);
    num(ui::UM_DOWNLOADER_PROGRESS, 0, 250);
    QCOMPARE(dlg.progress()->high(), 1000);
    QCOMPARE(dlg.progress()->pos(), 250);
    num(ui::UM_DOWNLOADER_DONE, 0, 0);
    num(ui::UM_PROGRESS_RANGE, 100, 0);
    num(ui::UM_DOWNLOADER_PROGRESS, 0, 900);
    QCOMPARE(dlg.progress()->high(), 100);
    QCOMPARE(dlg.progress()->pos(), 250);
    QString status = dlg.status_label()->text();
    QVERIFY(!dlg.start_button()->isEnabled());
    num(ui::UM_UPDATE_DONE, 0, 0);
    QVERIFY(dlg.start_button()->isEnabled());
    QCOMPARE(dlg.status_label()->text(), status);
  }

  void workerSendsAndBoxesWhileTheWindowWaits() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    dlg.Initialise();  // boxes and the main window; the engine has no configuration
    std::atomic<bool> done{false};
    platform::Answer answer = platform::Answer::kOk;
    QMessageBox::Icon box_icon = QMessageBox::NoIcon;
    std::thread worker([&] {
      dlg.SendText(ui::UM_GAME_VERSION, "4.5", 0);
      dlg.PostText(ui::UM_STATUS_TEXT, "posted", 1);
      answer = platform::ShowMessageBox("Go on?", "Question", platform::Buttons::kYesNo);
      done.store(true);
    });
    // Answer the box on the window's thread once it is up.
    QTimer clicker;
    connect(&clicker, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box_icon = box->icon();
        box->button(QMessageBox::No)->click();
      }
    });
    clicker.start(50);
    // The window's thread waits with an event loop, never a plain join.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
    worker.join();
    QCOMPARE(answer, platform::Answer::kNo);
    QCOMPARE(box_icon, QMessageBox::Question);
    QVERIFY(dlg.game_version_label()->text().endsWith(QStringLiteral("4.5")));
    QTRY_COMPARE(dlg.status_label()->text(), QStringLiteral("posted"));
  }

  void boxIconsTellErrorsFromQuestions() {
    using platform::Buttons;
    using ui::BoxIcon;
    struct Case {
      const char* title;
      Buttons buttons;
      BoxIcon icon;
    } cases[] = {
        {" Message:", Buttons::kYesNo, BoxIcon::kError},  // the failure report
        {"Question", Buttons::kYesNo, BoxIcon::kQuestion},
        {"Caption", Buttons::kOkCancel, BoxIcon::kQuestion},  // the page's confirm()
        {"Error", Buttons::kRetryCancel, BoxIcon::kError},
        {"", Buttons::kRetryCancel, BoxIcon::kError},
        {"", Buttons::kAbortRetryIgnore, BoxIcon::kError},
        {"Fehler", Buttons::kOk, BoxIcon::kError},  // the table's "Error" text
        {"Error", Buttons::kOk, BoxIcon::kError},
        {"Caption", Buttons::kOk, BoxIcon::kInformation},  // the page's alert()
        {"", Buttons::kOk, BoxIcon::kInformation},
    };
    for (const Case& c : cases) {
      QVERIFY2(ui::IconForBox(c.title, c.buttons, "Fehler") == c.icon, c.title);
    }
  }

  void enterEndsTheModalRunUnlessAButtonWasTabbedTo() {
    // The window's activation puts the focus on its first enabled button;
    // Enter still ends the run, as a dialog's Enter does.
    {
      CLauncherDlg dlg(std::nullopt, std::nullopt);
      QTimer::singleShot(300, &dlg, [&] {
        QApplication::setActiveWindow(&dlg);
        dlg.minimise_button()->setFocus(Qt::ActiveWindowFocusReason);
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
      });
      QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    }
    // Moved there with Tab, Enter presses the button (here: minimise).
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QApplication::setActiveWindow(&dlg);
    dlg.setFocus();
    QTest::keyClick(&dlg, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.minimise_button()));
    QVERIFY(dlg.minimise_button()->keyboard_focus());
    QTest::keyClick(dlg.minimise_button(), Qt::Key_Enter);
    QVERIFY(dlg.windowState() & Qt::WindowMinimized);
    QVERIFY(dlg.isVisible());
  }

  void startButtonCornersShowTheFrameBehind() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    const QRect r = CLauncherDlg::kStartRect;
    QImage shown = dlg.grab(r).toImage();
    QImage under = dlg.background().toImage().copy(r);
    // The top corners lie on the news frame's border: it shows through.
    for (QPoint corner : {QPoint(1, 1), QPoint(r.width() - 2, 1)}) {
      QCOMPARE(shown.pixel(corner), under.pixel(corner));
    }
    QCOMPARE(shown.pixel(40, 41), Builtin("start_disabled.png", QPoint(40, 41)));
  }

  void longStatusStopsShortOfTheStartButton() {
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    const QString path = QStringLiteral("Downloading /home/player/Games/Realm/launcher/") +
                         QString(60, QLatin1Char('x')) + QStringLiteral("/game(1.0-1.1).epk");
    dlg.status_label()->SetText(path);
    QCOMPARE(dlg.status_label()->text(), path);
    QString shown = dlg.status_label()->shown_text();
    QVERIFY(shown.startsWith(QStringLiteral("Downloading /home/")));
    QVERIFY(shown.endsWith(QStringLiteral(".epk")));
    QVERIFY(shown.contains(QChar(0x2026)));
    // No text pixel reaches the start button's column (nor the gap before it).
    const QRect r = CLauncherDlg::kStatusRect;
    QImage image = dlg.grab(r).toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != CLauncherDlg::kLabelColor) continue;
        ++coloured;
        QVERIFY2(r.left() + x < CLauncherDlg::kStartRect.left() - 4,
                 qPrintable(QString::number(x)));
      }
    }
    QVERIFY(coloured > 20);
    // A short text is shown whole.
    dlg.status_label()->SetText(QStringLiteral("Connecting"));
    QCOMPARE(dlg.status_label()->shown_text(), QStringLiteral("Connecting"));
  }

  void withoutAPageTheFrameSaysSo() {
    // No configuration, so no page address: the selection ends at once.
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    const QRect frame = CLauncherDlg::kBrowserRect;
    QImage before = dlg.grab(frame).toImage();
    QVERIFY(!dlg.news_unavailable());
    dlg.Initialise();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.news_unavailable(), 10000);
    QImage after = dlg.grab(frame).toImage();
    // A quiet line in the middle: changed pixels there and nowhere near the edges.
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
      for (int x = 0; x < after.width(); ++x) {
        if (after.pixel(x, y) == before.pixel(x, y)) continue;
        ++changed;
        QVERIFY(std::abs(y - frame.height() / 2) < 20 && std::abs(x - frame.width() / 2) < 250);
      }
    }
    QVERIFY(changed > 20);
  }

  void captionIsDrawnInABold16PixelFontOfTheTable() {
    QWidget parent;
    parent.resize(300, 100);
    QPixmap plate(218, 82);
    plate.fill(QColor(20, 30, 60));
    auto* button = new CPicButtion(&parent);
    button->setGeometry(10, 10, 218, 82);
    button->SetPicture(CPicButtion::State::kNormal, plate);
    QCOMPARE(button->font().family(), QString::fromStdString(core::GetText("FontName")));
    QVERIFY(button->font().bold());
    QCOMPARE(button->font().pixelSize(), 16);
    const QString caption = QStringLiteral("PLAY NOW");
    button->setText(caption);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The white caption's extent is the bold 16-pixel font's, centred.
    QImage image = button->grab().toImage();
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) > 200) ink |= QRect(x, y, 1, 1);
      }
    }
    QVERIFY(!ink.isEmpty());
    QFontMetrics bold(button->font());
    QFont plain_font = button->font();
    plain_font.setBold(false);
    plain_font.setPixelSize(10);
    QVERIFY(std::abs(ink.width() - bold.tightBoundingRect(caption).width()) <= 3);
    QVERIFY(std::abs(ink.width() - QFontMetrics(plain_font).tightBoundingRect(caption).width()) >
            6);
    QVERIFY(ink.height() >= 10 && ink.height() <= 16);
    QVERIFY(std::abs(ink.center().x() - 109) <= 3 && std::abs(ink.center().y() - 41) <= 4);
  }

  void skinOverrideReplacesOnePicture() {
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("launcher/skin")));
    QPixmap red(218, 82);
    red.fill(Qt::red);
    QVERIFY(red.save(dir.filePath("launcher/skin/start_disabled.png")));
    QFile broken(dir.filePath("launcher/skin/close.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    CLauncherDlg dlg(dir.filePath("launcher.x86_64").toStdString(), std::nullopt);
    QCOMPARE(PixelOf(dlg.start_button(), QPoint(40, 41)), qRgb(255, 0, 0));
    QCOMPARE(PixelOf(dlg.close_button(), QPoint(14, 10)), Builtin("close.png", QPoint(14, 10)));
  }
};

QTEST_MAIN(LauncherWindowTest)
#include "launcher_window_qtest.moc"
