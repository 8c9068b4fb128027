// The program as a new user starts it on a desktop with a window manager and a tray, driven with
// xdotool as a person would.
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

namespace tessra {
namespace {

using testing::xdotool;

constexpr int kWaitMs = 20000;

// Where the onboarding's round buttons stand in its 460 × 540 window.
const QPoint kBackButton(28, 512);
const QPoint kForwardButton(432, 512);

class FirstStartTest : public ::testing::Test {
 protected:
  FirstStartTest() {
    m_tessra.setEnvironment(QString::fromLatin1(aiclient::AIClient::kBaseUrlVariable),
                            m_service.baseUrl());
  }

  bool shown(const QString& title) const { return !m_tessra.windows(title).isEmpty(); }

  // Clicks at a point of the onboarding window.
  void clickInOnboarding(QPoint point) {
    const QStringList found = m_tessra.windows(QStringLiteral("Welcome"));
    ASSERT_EQ(found.size(), 1);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), found.front(),
             QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    // Each page is built on the next turn of the program's loop.
    QTest::qWait(150);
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
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    QString box;
    const auto asked = [&] {
      for (const QString& window : testing::windowsTitled(QStringLiteral("Tessra")))
        if (!before.contains(window)) box = window;
      return !box.isEmpty();
    };
    ASSERT_EVENTUALLY(asked(), kWaitMs);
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
  // No panel while the onboarding stands.
  QTest::qWait(800);
  EXPECT_FALSE(shown(QStringLiteral("Tessra")));

  clickInOnboarding(kForwardButton);  // the side panel
  clickInOnboarding(kForwardButton);  // conversations
  clickInOnboarding(kBackButton);     // the side panel
  clickInOnboarding(kForwardButton);  // conversations
  // Cancel keeps the page: two more clicks reach the end, where the second finishes.
  const QStringList others = testing::windowsTitled(QStringLiteral("Tessra"));
  closeOnboardingAnswering("Escape");
  ASSERT_EVENTUALLY(testing::windowsTitled(QStringLiteral("Tessra")).size() <= others.size(),
                    kWaitMs);
  EXPECT_TRUE(shown(QStringLiteral("Welcome")));
  clickInOnboarding(kForwardButton);  // launch at login
  clickInOnboarding(kForwardButton);  // finish
  ASSERT_EVENTUALLY(!shown(QStringLiteral("Welcome")), kWaitMs);
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Tessra")).isEmpty()) << "the panel opens";

  // The panel has the keyboard; a question without a key opens the key form instead.
  ASSERT_EVENTUALLY(m_tessra.hasKeyboard() &&
                        std::filesystem::exists(m_tessra.dataFolder() / "conversations.json"),
                    kWaitMs);
  QTest::qWait(1500);  // the slide and the page settle
  typeLine(QStringLiteral("What is Tessra?"));
  QTest::qWait(1000);  // the key form opens with the keyboard in its field
  typeLine(QStringLiteral("  sk-first-start-key-0001 "));
  const auto stored = [&] {
    const auto key = m_keychain.get(UserSettings::kOpenAiKeyItem);
    return key && *key == std::optional<std::string>("sk-first-start-key-0001");
  };
  ASSERT_EVENTUALLY(stored(), kWaitMs);
  // One request, the key's test; the question itself was not sent.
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
  QTest::qWait(800);
  EXPECT_FALSE(shown(QStringLiteral("Tessra")));
  EXPECT_FALSE(shown(QStringLiteral("Welcome")));
  EXPECT_EQ(m_tessra.quitWith(SIGTERM), 0);
}

TEST_F(FirstStartTest, ConfirmingTheCloseQuitsAndTheOnboardingStaysSeen) {
  startAsANewUser();
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Welcome")).isEmpty());
  closeOnboardingAnswering("Return");
  EXPECT_EQ(m_tessra.waitForExit(), 0) << "crashed with signal " << m_tessra.crashSignal();
  EXPECT_TRUE(onboardingRecorded());

  m_tessra.start();
  ASSERT_FALSE(m_tessra.waitForWindow(QStringLiteral("Tessra")).isEmpty());
  EXPECT_FALSE(shown(QStringLiteral("Welcome")));
  EXPECT_EQ(m_tessra.quitWith(SIGTERM), 0);
}

}  // namespace
}  // namespace tessra
