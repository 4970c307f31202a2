// The version dialog, and pictures of both dialogs with their captions.
#include "ui/qt/dialogs/frm_about.h"

#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "dialog_fixture.h"
#include "ui/qt/dialogs/dialog_look.h"
#include "version.h"

namespace kolvex::test {
namespace {

// QString::fromStdString decodes the bytes as UTF-8, which the Japanese texts need to compare
// equal to what the widgets hold.
QString u8(const std::string& s) {
  return QString::fromStdString(s);
}

using VersionDialog = DialogTest;

// Calls version_text on a hand-filled BuildInfo, so it needs no dialog and no fixture. The second
// set of numbers shows that a two-digit part is kept whole and that a zero minor is still printed:
// 10, 0, 23 gives 10.0.23.
TEST(VersionText, PlainIntegersJoinedByPoints) {
  qt::BuildInfo b{"Kolvex", 1, 4, 7, "", "", "", "", "", "", ""};
  EXPECT_EQ(qt::version_text(b), "1.4.7");
  b.major = 10;
  b.minor = 0;
  b.revision = 23;
  EXPECT_EQ(qt::version_text(b), "10.0.23");
}

TEST_F(VersionDialog, ShowsTheBuildInformation) {
  qt::show_about_dialog(st, nullptr);
  QWidget* d = qt::about_dialog();
  // An ASSERT leaves the test at once, so the lines below never dereference a null dialog.
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  const qt::BuildInfo& b = qt::build_info();
  EXPECT_EQ(b.title, "Kolvex");
  EXPECT_EQ(b.major, KOLVEX_VERSION_MAJOR);
  EXPECT_EQ(b.minor, KOLVEX_VERSION_MINOR);
  EXPECT_EQ(b.revision, KOLVEX_VERSION_PATCH);
  // The title the main window shows, with two blanks before the version.
  EXPECT_EQ(st.title_text, b.title + " " + qt::version_text(b));
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Kolvexのﾊﾞｰｼﾞｮﾝ情報"));

  const std::pair<const char*, std::string> labels[] = {
      {"lblVersion", b.description},   {"lblTitle", "Kolvex  " + qt::version_text(b)},
      {"lblTrademarks", b.trademarks}, {"lblcompany", b.company},
      {"lblCopyright", b.copyright},   {"lblcoment", b.comments},
  };
  // SCOPED_TRACE adds the label's name to any failure inside the loop, since the checks themselves
  // are the same for each row.
  for (auto [name, text] : labels) {
    SCOPED_TRACE(name);
    auto* l = control<QLabel>(d, name);
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(l->text(), u8(text));
    // Each text fits its label: nothing is cut off.
    EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width());
  }
  EXPECT_TRUE(control<QLabel>(d, "lblVersion")->font().bold());
  EXPECT_FALSE(control<QLabel>(d, "picIcon")->pixmap().isNull());

  const std::pair<const char*, const char*> buttons[] = {
      {"Command1", "WWW"}, {"Command2", "Mail"}, {"cmdOK", "OK"}, {"cmdSysInfo", "ｼｽﾃﾑ情報(&S)"}};
  for (auto [name, text] : buttons)
    EXPECT_EQ(control<QPushButton>(d, name)->text(), QString::fromUtf8(text)) << name;
  EXPECT_TRUE(control<QPushButton>(d, "cmdOK")->isDefault());
  // Top to bottom as the dialog lists them; WWW and Mail on the left.
  auto top = [&](const char* n) { return control<QWidget>(d, n)->y(); };
  EXPECT_LT(top("lblVersion"), top("lblTitle"));
  EXPECT_LT(top("lblTitle"), top("Line1"));
  // The second line starts exactly one pixel under the first, so the two have to be moved
  // together.
  EXPECT_EQ(top("Line1") + 1, top("Line2"));
  EXPECT_LT(top("Line2"), top("lblTrademarks"));
  EXPECT_LT(top("lblTrademarks"), top("lblCopyright"));
  EXPECT_LT(top("lblCopyright"), top("Command2"));
  EXPECT_LT(top("Command2"), top("cmdOK"));
  EXPECT_EQ(top("cmdOK"), top("cmdSysInfo"));
  EXPECT_LT(control<QWidget>(d, "cmdOK")->x(), control<QWidget>(d, "cmdSysInfo")->x());

  // A fixed frame of 3540 x 2835 twips without minimise and maximise.
  EXPECT_EQ(d->size(), QSize(236, 189));
  // At 15 twips to the pixel, 3540 / 15 gives 236 and 2835 / 15 gives 189. Equal minimum and
  // maximum sizes are what keep the user from resizing the frame.
  EXPECT_EQ(d->minimumSize(), d->maximumSize());
  EXPECT_FALSE(d->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(d->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(VersionDialog, OpeningTwiceShowsTheSameDialog) {
  qt::show_about_dialog(st, nullptr);
  QWidget* first = qt::about_dialog();
  qt::show_about_dialog(st, nullptr);
  EXPECT_EQ(qt::about_dialog(), first);
  EXPECT_TRUE(first->isVisible());
}

// OK, Enter and Esc close and destroy it; the next opening builds a new one.
TEST_F(VersionDialog, OkEnterAndEscClose) {
  // Each way takes the dialog as its argument because every pass opens a new one. The keys go to
  // the widget that has the focus, as real typing would, and not straight to the dialog.
  const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
      {"OK clicked",
       [this](QWidget* d) { QTest::mouseClick(control<QPushButton>(d, "cmdOK"), Qt::LeftButton); }},
      {"Enter", [](QWidget* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); }},
      {"Esc", [](QWidget* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Escape); }},
  };
  for (const auto& [what, close] : ways) {
    SCOPED_TRACE(what);
    qt::show_about_dialog(st, nullptr);
    // QPointer turns null by itself when the widget is destroyed, so the test can tell a dialog
    // that is only hidden from one that is gone.
    QPointer<QWidget> d = qt::about_dialog();
    ASSERT_TRUE(d);
    ASSERT_NE(d->focusWidget(), nullptr);
    close(d);
    // Closing has two stages. about_dialog() gives null straight away, while the object lives on,
    // hidden, until flush_deletes() runs the pending deletion. Destroying it directly in the close
    // would pull the widget away while its own event is still being handled.
    EXPECT_EQ(qt::about_dialog(), nullptr);
    ASSERT_FALSE(d.isNull());
    EXPECT_FALSE(d->isVisible());
    flush_deletes();
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.started.empty());
  }
}

TEST_F(VersionDialog, LinksOpenTheSupportAddresses) {
  qt::show_about_dialog(st, nullptr);
  QWidget* d = qt::about_dialog();
  // Mail is clicked before WWW, and the indexes into opened_urls below follow that order.
  QTest::mouseClick(control<QPushButton>(d, "Command2"), Qt::LeftButton);
  QTest::mouseClick(control<QPushButton>(d, "Command1"), Qt::LeftButton);
  const qt::BuildInfo& b = qt::build_info();
  ASSERT_EQ(ui.opened_urls.size(), 2u);
  EXPECT_EQ(ui.opened_urls[0], "mailto:" + b.support_mail_address);
  EXPECT_EQ(ui.opened_urls[1], b.support_web_page);
  EXPECT_NE(b.support_mail_address.find('@'), std::string::npos);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; it
  // accepts both http and https.
  EXPECT_EQ(b.support_web_page.rfind("http", 0), 0u);
  EXPECT_EQ(qt::about_dialog(), d);  // the dialog stays
}

// The system-information button with the PATH search replaced.
TEST_F(VersionDialog, SystemInformationStartsTheFirstToolFound) {
  const std::string none = "現時点ではｼｽﾃﾑ情報を使用できません";
  struct Case {
    const char* what;
    std::vector<std::string> on_path;
    bool starts;
    std::string expect_started;  // empty: nothing started
    bool message;
  };
  // The first row would start a program if it had one, so its message comes from the failed search
  // alone. The third lists kinfocenter first and still expects hardinfo: the dialog's order of
  // preference decides, not the order of on_path. In the last row the attempt is recorded in
  // ui.started and the message appears as well.
  const Case cases[] = {
      {"none found", {}, true, "", true},
      {"one found", {"kinfocenter"}, true, "/usr/bin/kinfocenter", false},
      {"first of two", {"kinfocenter", "hardinfo"}, true, "/usr/bin/hardinfo", false},
      {"found but does not start", {"hardinfo"}, false, "/usr/bin/hardinfo", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one fixture, and the checks below expect exactly one entry, so what the
    // previous row recorded has to go first.
    ui.started.clear();
    ui.messages.clear();
    ui.process_start_result = c.starts;
    // Stands in for the PATH search: a listed program yields its full path, any other an empty
    // string, meaning not found.
    qt::set_program_finder([&c](const std::string& program) -> std::string {
      for (const auto& p : c.on_path)
        if (p == program) return "/usr/bin/" + p;
      return {};
    });
    // From the second row on the dialog is still open, and this call shows the same one again.
    qt::show_about_dialog(st, nullptr);
    QWidget* d = qt::about_dialog();
    QTest::mouseClick(control<QPushButton>(d, "cmdSysInfo"), Qt::LeftButton);
    if (c.expect_started.empty()) {
      EXPECT_TRUE(ui.started.empty());
    } else {
      ASSERT_EQ(ui.started.size(), 1u);
      EXPECT_EQ(ui.started[0].program, c.expect_started);
      EXPECT_TRUE(ui.started[0].args.empty());
    }
    if (c.message) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0], none);
    } else {
      EXPECT_TRUE(ui.messages.empty());
    }
    EXPECT_EQ(qt::about_dialog(), d);  // the dialog stays open
  }
}

TEST_F(VersionDialog, AccessKeyStartsSystemInformation) {
  // With no tool to be found, the button answers with a message, which is how the test sees that
  // the key worked.
  qt::set_program_finder([](const std::string&) { return std::string(); });
  qt::show_about_dialog(st, nullptr);
  QWidget* d = qt::about_dialog();
  // Access keys act in the active window.
  QApplication::setActiveWindow(d);
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  QTest::keyClick(d->focusWidget(), Qt::Key_S, Qt::AltModifier);
  // An access key presses its button with a short animation.
  for (int i = 0; i < 50 && ui.messages.empty(); ++i) QTest::qWait(20);
  // The loop above ends as soon as a message arrives and gives up after 50 waits of 20 ms, about
  // one second.
  EXPECT_EQ(ui.messages.size(), 1u);
}

// Every character of every caption is in the dialogs' font, so nothing
// shows as an empty box; with KOLVEX_SHOT_DIR set, pictures of both
// dialogs are written there.
TEST_F(VersionDialog, CaptionsRenderInTheDialogFont) {
  start();
  qt::show_settings_dialog(st, nullptr);
  qt::show_about_dialog(st, nullptr);
  // The order must match names further down, where the same index picks the dialog and its picture
  // file.
  QWidget* dialogs[] = {qt::settings_dialog(), qt::about_dialog()};
  const QFont font = qt::dialog_font();
  // QFontInfo reports the font that was really matched, which can differ from the one asked for,
  // so a failure names the right family.
  const QFontInfo info(font);
  const QFontMetrics fm(font);
  int chars = 0;
  for (QWidget* d : dialogs) {
    ASSERT_NE(d, nullptr);
    QStringList texts{d->windowTitle()};
    for (auto* l : d->findChildren<QLabel*>()) texts << l->text();
    for (auto* b : d->findChildren<QAbstractButton*>()) texts << b->text();
    for (auto* g : d->findChildren<QGroupBox*>()) texts << g->title();
    // toUcs4 joins surrogate pairs, so a character outside the basic plane is looked up once as a
    // whole.
    for (const QString& t : texts)
      for (char32_t ch : t.toUcs4()) {
        ++chars;
        EXPECT_TRUE(fm.inFontUcs4(ch)) << "U+" << std::hex << static_cast<unsigned>(ch)
                                       << " missing in " << info.family().toStdString();
      }
  }
  // Guards against an empty pass: if the searches found no widgets, the loops above would check
  // nothing and still succeed.
  EXPECT_GT(chars, 200);
  // No check box, option or button cuts its caption off.
  for (QWidget* d : dialogs)
    for (auto* b : d->findChildren<QAbstractButton*>()) {
      QString text = b->text();
      // The ampersand marks the access key and is not drawn, so ｼｽﾃﾑ情報(&S) is measured as
      // ｼｽﾃﾑ情報(S).
      text.remove('&');
      int need = b->fontMetrics().horizontalAdvance(text);
      // Check boxes and radio buttons also spend width on the indicator and the gap beside it.
      if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
        need += b->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
      EXPECT_LE(need, b->width()) << b->objectName().toStdString();
    }

  // Without the variable the pictures are still taken and checked; only the saving is left out.
  const QByteArray dir = qgetenv("KOLVEX_SHOT_DIR");
  const char* names[] = {"form2.png", "frmAbout.png"};
  for (int i = 0; i < 2; ++i) {
    QApplication::processEvents();
    const QPixmap shot = dialogs[i]->grab();
    EXPECT_EQ(shot.size(), dialogs[i]->size());
    // The picture is more than the background: the captions are drawn.
    const QImage img = shot.toImage();
    // The background colour is sampled near the right edge at half height, so this spot has to
    // stay free of widgets.
    const QRgb bg = img.pixel(img.width() - 2, img.height() / 2);
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) inked += img.pixel(x, y) != bg;
    // At least a fiftieth of the area must differ from the background. For the 236 x 189 version
    // dialog that is 44604 / 50, so more than 892 pixels.
    EXPECT_GT(inked, img.width() * img.height() / 50) << names[i];
    if (!dir.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(dir));
      EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + "/" + names[i]));
    }
  }
}

}  // namespace
}  // namespace kolvex::test
