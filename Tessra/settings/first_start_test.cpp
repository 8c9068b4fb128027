// The program as a new user starts it: a child process on the session's display with folders of
// its own, driven with xdotool.
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "Tessra/settings/settings_test_support.h"
#include "Tessra/shell/shell_test_support.h"
#include "Tessra/storage/user_settings.h"
#include "aiclient/ai_client.h"
#include "keychain/keychain.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"

namespace tessra {
namespace {

using testing::waitUntil;
using namespace std::chrono_literals;

// Where the onboarding's round buttons stand in its 460 × 540 window.
const QPoint kBackButton(28, 512);
const QPoint kForwardButton(432, 512);

class FirstStartTest : public ::testing::Test {
 protected:
  void start(const QStringList& arguments = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((m_folders / "config").string()));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString((m_folders / "cache").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((m_folders / "data").string()));
    environment.remove("TESSRA_CONFIG_DIR");
    environment.remove("TESSRA_DATA_DIR");
    environment.remove("TESSRA_TELEMETRY_URL");
    environment.insert(aiclient::AIClient::kBaseUrlVariable,
                       QString::fromStdString(m_service.baseUrl()));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TESSRA_BINARY), arguments);
    ASSERT_TRUE(m_process.waitForStarted());
  }

  // The program's mapped windows of exactly that name.
  QStringList windows(const QString& name) {
    QProcess search;
    search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                             QString::number(m_process.processId()), "--name",
                             QStringLiteral("^%1$").arg(name)});
    search.waitForFinished();
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  }

  // The mapped windows of any client with that title. The message box carries neither a process
  // identifier nor a plain WM_NAME that xdotool's search would match, so every window's title is
  // read.
  QStringList windowsTitled(const QString& name) {
    QProcess list;
    list.start("sh", {"-c",
                      "for w in $(xdotool search --onlyvisible --name '.*'); do "
                      "printf '%s %s\\n' \"$w\" \"$(xdotool getwindowname $w)\"; done"});
    list.waitForFinished();
    QStringList found;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n')) {
      const qsizetype space = line.indexOf(' ');
      if (space > 0 && line.mid(space + 1) == name) found << line.left(space);
    }
    return found;
  }
  bool shown(const QString& name) { return !windows(name).isEmpty(); }

  // Clicks at a point of the onboarding window.
  void clickInOnboarding(QPoint point) {
    const QStringList found = windows("Welcome");
    ASSERT_EQ(found.size(), 1);
    ASSERT_TRUE(
        testing::xdotool({"mousemove", "--window", found.front(), QString::number(point.x()),
                          QString::number(point.y()), "click", "1"}));
    // Each page is built on the next turn of the program's loop.
    QTest::qWait(150);
  }

  // Closes the onboarding as its close button would and answers the question with `key`.
  void closeOnboardingAnswering(const char* key) {
    const QStringList found = windows("Welcome");
    ASSERT_EQ(found.size(), 1);
    const QStringList before = windowsTitled("Tessra");
    settings_test::closeAsTheUserWould(found.front().toULong());
    QString box;
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const QString& window : windowsTitled("Tessra"))
            if (!before.contains(window)) box = window;
          return !box.isEmpty();
        },
        10s));
    ASSERT_TRUE(testing::xdotool({"windowfocus", "--sync", box}));
    ASSERT_TRUE(testing::xdotool({"key", key}));
  }

  void quit() {
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    ASSERT_TRUE(m_process.waitForFinished(10000));
    EXPECT_EQ(m_process.exitCode(), 0);
  }

  bool onboardingRecorded() const {
    const auto defaults =
        nlohmann::json::parse(m_folders.read("config/TessraAI/defaults.json"), nullptr, false);
    return defaults.is_object() && defaults.value("onboardingPresented", false);
  }

  // Types a line into the focused window and presses Return, as the user would.
  static void typeLine(const QString& text) {
    ASSERT_TRUE(testing::xdotool({"type", "--delay", "15", text}));
    ASSERT_TRUE(testing::xdotool({"key", "Return"}));
  }

  void SetUp() override {
    // A new user: no key in the keyring yet.
    (void)m_keychain.remove(UserSettings::kOpenAiKeyItem);
    m_service.route("POST", "/v1/chat/completions",
                    tessra::testing::ScriptedResponse::json(
                        200, settings_test::chatAnswer("Hello! How can I help?")));
  }

  ~FirstStartTest() override {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished();
    }
    (void)m_keychain.remove(UserSettings::kOpenAiKeyItem);
  }

  tessra::testing::HttpServer m_service;
  keychain::Keychain m_keychain{std::string(UserSettings::kKeychainService)};
  tessra::testing::TempDir m_folders;
  QProcess m_process;
};

TEST_F(FirstStartTest, ANewUserIsLedThroughTheOnboardingOnce) {
  start();
  ASSERT_TRUE(waitUntil([&] { return shown("Welcome"); }, 10s));
  EXPECT_TRUE(onboardingRecorded());
  // No panel while the onboarding stands.
  QTest::qWait(800);
  EXPECT_FALSE(shown("Tessra"));

  clickInOnboarding(kForwardButton);  // the side panel
  clickInOnboarding(kForwardButton);  // conversations
  clickInOnboarding(kBackButton);     // the side panel
  clickInOnboarding(kForwardButton);  // conversations
  // Cancel keeps the page: two more clicks reach the end, where the second finishes.
  const QStringList others = windowsTitled("Tessra");
  closeOnboardingAnswering("Escape");
  ASSERT_TRUE(waitUntil([&] { return windowsTitled("Tessra").size() <= others.size(); }, 5s));
  EXPECT_TRUE(shown("Welcome"));
  clickInOnboarding(kForwardButton);  // launch at login
  clickInOnboarding(kForwardButton);  // finish
  ASSERT_TRUE(waitUntil([&] { return !shown("Welcome"); }, 5s));
  ASSERT_TRUE(waitUntil([&] { return shown("Tessra"); }, 10s)) << "the chat panel opens";

  // The panel has the keyboard; a question without a key opens the key form instead.
  const QString pid = QString::number(m_process.processId());
  ASSERT_TRUE(waitUntil(
      [&] {
        QProcess focus;
        focus.start("xdotool", {"getwindowfocus", "getwindowpid"});
        focus.waitForFinished();
        return focus.readAllStandardOutput().trimmed() == pid.toUtf8() &&
               std::filesystem::exists(m_folders / "data/TessraAI/conversations.json");
      },
      20s));
  QTest::qWait(1500);  // the slide and the page settle
  typeLine("What is Tessra?");
  QTest::qWait(1000);  // the key form opens with the keyboard in its field
  typeLine("  sk-first-start-key-0001 ");
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto stored = m_keychain.get(UserSettings::kOpenAiKeyItem);
        return stored && *stored == std::optional<std::string>("sk-first-start-key-0001");
      },
      10s));
  // One request, the key's test; the question itself was not sent.
  QTest::qWait(500);
  const auto requests = m_service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-first-start-key-0001");
  EXPECT_NE(requests[0].body.find("\"Hello\""), std::string::npos);
  EXPECT_EQ(requests[0].body.find("What is Tessra?"), std::string::npos);
  quit();

  // The next start goes straight to the program.
  start();
  ASSERT_TRUE(waitUntil([&] { return shown("Tessra"); }, 10s));
  EXPECT_FALSE(shown("Welcome"));
  quit();

  // One at login opens neither.
  start({"--login-item"});
  ASSERT_TRUE(waitUntil([&] { return shown("Tessra Button"); }, 10s));
  QTest::qWait(800);
  EXPECT_FALSE(shown("Tessra"));
  EXPECT_FALSE(shown("Welcome"));
  quit();
}

TEST_F(FirstStartTest, ConfirmingTheCloseQuitsAndTheOnboardingStaysSeen) {
  start();
  ASSERT_TRUE(waitUntil([&] { return shown("Welcome"); }, 10s));
  closeOnboardingAnswering("Return");
  ASSERT_TRUE(m_process.waitForFinished(10000));
  EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(m_process.exitCode(), 0);
  EXPECT_TRUE(onboardingRecorded());

  start();
  ASSERT_TRUE(waitUntil([&] { return shown("Tessra"); }, 10s));
  EXPECT_FALSE(shown("Welcome"));
  quit();
}

}  // namespace
}  // namespace tessra
