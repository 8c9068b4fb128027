// The program as a new user starts it on a desktop with a window manager and a tray, driven with
// xdotool as a person would.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "Tessra/settings/settings_test_support.h"
#include "Tessra/storage/user_settings.h"
#include "aiclient/ai_client.h"
#include "keychain/keychain.h"
#include "testing/http_server.h"
#include "testing/qt_wait.h"
#include "testing/running_program.h"
#include "testing/temp_dir.h"
#include "testing/test_desktop.h"

namespace tessra {
namespace {

using testing::xdotool;

constexpr int kWaitMs = 20000;

// Where the onboarding's round buttons stand in its 460 × 540 window, and where the part above
// them ends, which only a change of page changes (the buttons light up under the pointer).
const QPoint kBackButton(28, 512);
const QPoint kForwardButton(432, 512);
constexpr int kPageHeight = 480;

// Whether the image holds more than one colour: a window's content, not its bare background.
bool painted(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

class FirstStartTest : public ::testing::Test {
 protected:
  FirstStartTest() {
    m_tessra.setEnvironment(QString::fromLatin1(aiclient::AIClient::kBaseUrlVariable),
                            m_service.baseUrl());
  }

  bool shown(const QString& title) const { return !m_tessra.windows(title).isEmpty(); }

  // The onboarding's page above its buttons, as the screen shows it (null once it is gone).
  static QImage onboardingPage(const QString& window) {
    const QRect frame = testing::windowFrame(window);
    if (frame.isEmpty()) return {};
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), kPageHeight)
        .toImage();
  }

  // Clicks at a point of the onboarding window, and waits until the screen shows what the click
  // made of the page: each page is built on the next turn of the program's loop, so a click sent
  // at once could reach the page that goes.
  void clickInOnboarding(QPoint point) {
    const QStringList found = m_tessra.windows(QStringLiteral("Welcome"));
    ASSERT_EQ(found.size(), 1);
    const QString& window = found.front();
    QImage before;
    ASSERT_EVENTUALLY(painted(before = onboardingPage(window)), kWaitMs);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
             QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    ASSERT_EVENTUALLY(onboardingPage(window) != before, kWaitMs);
  }

  // Closes the onboarding with the window manager's Alt+F4 and answers the question with `key`
  // once it has the keyboard.
  void closeOnboardingAnswering(const char* key) {
    // The window manager closes the window it counts as active, which it learns after the X focus.
    const QStringList onboarding = m_tessra.windows(QStringLiteral("Welcome"));
    ASSERT_EQ(onboarding.size(), 1);
    ASSERT_EVENTUALLY(m_tessra.hasKeyboard() &&
                          xdotool({QStringLiteral("getactivewindow")}) == onboarding.front(),
                      kWaitMs);
    const QStringList before = testing::windowsTitled(QStringLiteral("Tessra"));
    const int pressed = QProcess::execute(QStringLiteral("xdotool"),
                                          {QStringLiteral("key"), QStringLiteral("alt+F4")});
    QString box;
    const auto asked = [&] {
      for (const QString& window : testing::windowsTitled(QStringLiteral("Tessra")))
        if (!before.contains(window)) box = window;
      return !box.isEmpty();
    };
    ASSERT_EVENTUALLY(asked(), kWaitMs)
        << "xdotool ended with " << pressed << "; the keyboard at "
        << testing::focusedWindow().toStdString() << " in "
        << testing::topLevelOf(testing::focusedWindow()).toStdString() << ", the active window "
        << xdotool({QStringLiteral("getactivewindow")}).toStdString() << ", the onboarding "
        << onboarding.front().toStdString();
    ASSERT_EVENTUALLY(testing::topLevelOf(testing::focusedWindow()) == testing::topLevelOf(box),
                      kWaitMs);
    xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
  }

  bool onboardingRecorded() const {
    const auto defaults =
        nlohmann::json::parse(m_home.read("config/TessraAI/defaults.json"), nullptr, false);
    return defaults.is_object() && defaults.value("onboardingPresented", false);
  }

  // A new user, whose folders hold nothing yet.
  void startAsANewUser() {
    m_home.write("config/TessraAI/defaults.json", "{}");
    m_tessra.start();
  }

  // Types a line into the focused window and presses Return, as the user would.
  static void typeLine(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  }

  void SetUp() override {
    // A new user: no key in the keyring yet.
    (void)m_keychain.remove(UserSettings::kOpenAiKeyItem);
    m_service.route("POST", "/v1/chat/completions",
                    tessra::testing::ScriptedResponse::json(
                        200, settings_test::chatAnswer("Hello! How can I help?")));
  }

  ~FirstStartTest() override { (void)m_keychain.remove(UserSettings::kOpenAiKeyItem); }

  tessra::testing::HttpServer m_service;
  keychain::Keychain m_keychain{std::string(UserSettings::kKeychainService)};
  tessra::testing::TempDir m_home;
  testing::RunningProgram m_tessra{QStringLiteral(TESSRA_BINARY), m_home.path()};
};

TEST_F(FirstStartTest, ANewUserIsLedThroughTheOnboardingOnce) {
  startAsANewUser();
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Welcome")).isEmpty());
  EXPECT_TRUE(onboardingRecorded());
  // A check that nothing happens: no panel while the onboarding stands.
  QTest::qWait(800);
  EXPECT_FALSE(shown(QStringLiteral("Tessra")));

  clickInOnboarding(kForwardButton);  // the side panel
  clickInOnboarding(kForwardButton);  // conversations
  clickInOnboarding(kBackButton);     // the side panel
  clickInOnboarding(kForwardButton);  // conversations
  // Cancel keeps the page: two more clicks reach the end, where the second finishes.
  const QStringList others = testing::windowsTitled(QStringLiteral("Tessra"));
  const QString onboarding = m_tessra.windows(QStringLiteral("Welcome")).value(0);
  const QImage page = onboardingPage(onboarding);
  ASSERT_NO_FATAL_FAILURE(closeOnboardingAnswering("Escape"));
  ASSERT_EVENTUALLY(testing::windowsTitled(QStringLiteral("Tessra")).size() <= others.size(),
                    kWaitMs);
  // The page is drawn again where the question covered it.
  ASSERT_EVENTUALLY(onboardingPage(onboarding) == page, kWaitMs);
  EXPECT_TRUE(shown(QStringLiteral("Welcome")));
  clickInOnboarding(kForwardButton);  // launch at login
  clickInOnboarding(kForwardButton);  // finish
  ASSERT_EVENTUALLY(!shown(QStringLiteral("Welcome")), kWaitMs);
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Tessra")).isEmpty()) << "the panel opens";

  // The panel has the keyboard; a question without a key opens the key form instead.
  ASSERT_EVENTUALLY(m_tessra.hasKeyboard() &&
                        std::filesystem::exists(m_tessra.dataFolder() / "conversations.json"),
                    kWaitMs);
  const QString panel = testing::topLevelOf(m_tessra.windows(QStringLiteral("Tessra")).value(0));
  typeLine(QStringLiteral("What is Tessra?"));
  // The key form is a window of its own over the panel, and takes the keyboard into its field.
  ASSERT_EVENTUALLY(
      m_tessra.hasKeyboard() && testing::topLevelOf(testing::focusedWindow()) != panel, kWaitMs);
  typeLine(QStringLiteral("  sk-first-start-key-0001 "));
  const auto stored = [&] {
    const auto key = m_keychain.get(UserSettings::kOpenAiKeyItem);
    return key && *key == std::optional<std::string>("sk-first-start-key-0001");
  };
  ASSERT_EVENTUALLY(stored(), kWaitMs);
  // One request, the key's test; the question itself was not sent (a check that nothing
  // happens: it would have left by now).
  QTest::qWait(500);
  const auto requests = m_service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-first-start-key-0001");
  EXPECT_NE(requests[0].body.find("\"Hello\""), std::string::npos);
  EXPECT_EQ(requests[0].body.find("What is Tessra?"), std::string::npos);
  EXPECT_EQ(m_tessra.quitWith(SIGTERM), 0);

  // The next start goes straight to the program.
  m_tessra.start();
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Tessra")).isEmpty());
  EXPECT_FALSE(shown(QStringLiteral("Welcome")));
  EXPECT_EQ(m_tessra.quitWith(SIGTERM), 0);

  // One at login opens neither.
  m_tessra.start({QStringLiteral("--login-item")});
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Tessra Button")).isEmpty());
  QTest::qWait(800);  // a check that nothing happens: no panel, no onboarding
  EXPECT_FALSE(shown(QStringLiteral("Tessra")));
  EXPECT_FALSE(shown(QStringLiteral("Welcome")));
  EXPECT_EQ(m_tessra.quitWith(SIGTERM), 0);
}

TEST_F(FirstStartTest, ConfirmingTheCloseQuitsAndTheOnboardingStaysSeen) {
  startAsANewUser();
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Welcome")).isEmpty());
  ASSERT_NO_FATAL_FAILURE(closeOnboardingAnswering("Return"));
  EXPECT_EQ(m_tessra.waitForExit(), 0) << "crashed with signal " << m_tessra.crashSignal();
  EXPECT_TRUE(onboardingRecorded());

  m_tessra.start();
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Tessra")).isEmpty());
  EXPECT_FALSE(shown(QStringLiteral("Welcome")));
  EXPECT_EQ(m_tessra.quitWith(SIGTERM), 0);
}

TEST_F(FirstStartTest, AtTwiceTheScaleTheOnboardingFitsTheWorkArea) {
  // 1920 × 1080 pixels at 200 %: a screen of 960 × 540, less the tray's bar.
  m_tessra.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
  startAsANewUser();
  const QString onboarding = m_tessra.waitForWindow(QStringLiteral("Welcome"));
  ASSERT_FALSE(onboarding.isEmpty());
  // The window in the frame openbox gives it, title bar included, inside the screen less the
  // tray's bar.
  const QRect workArea(0, 0, 1920, 1080 - testing::TestDesktop::kTrayHeight);
  const auto fits = [&] {
    const QString frame = testing::topLevelOf(onboarding);
    return frame != onboarding && workArea.contains(testing::windowFrame(frame));
  };
  ASSERT_EVENTUALLY(fits(), kWaitMs);
  EXPECT_EQ(m_tessra.quitWith(SIGTERM), 0);
}

}  // namespace
}  // namespace tessra
