// SPDX-License-Identifier: GPL-3.0-or-later
// The browsers' channel on real sockets (named pipes on Windows): the greeting, requests it
// cannot read, fill requests one at a time with the wait that answers for nobody; and the real
// browser host between a browser's pipes and the channel.
#include "app/BrowserBridge.h"

#include "app/InstancePlaces.h"
#include "platform/Environment.h"
#include "platform/LocalChannel.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

class BrowserBridge : public TempFolderTest {
protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories(folder / "data" / "Korvane Quillgate");
    std::filesystem::create_directory(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    channel = InstancePlaces(QString::fromStdU16String(U(folder / "data" / "Korvane Quillgate")),
                             QString::fromStdU16String(U(folder / "run")))
                  .BrowserChannel.toStdU16String();
  }

  // A bridge that records each request and keeps its answer for the test to give.
  std::unique_ptr<TKvBrowserBridge> Listening(int waitMs = 120 * 1000) {
    auto bridge = std::make_unique<TKvBrowserBridge>(
        [this](const TKvFillRequest &request, TKvFillAnswer answer) {
          handed.push_back(request);
          answers.push_back(std::move(answer));
        },
        waitMs);
    EXPECT_TRUE(bridge->Listen(QString::fromStdU16String(channel)));
    return bridge;
  }

  // Asks on a thread of its own while the event loop here serves the bridge.
  struct TCaller {
    std::optional<std::string> Answer;
    std::unique_ptr<QThread> Thread;
  };
  std::unique_ptr<TCaller> Ask(const std::string &request) {
    auto caller = std::make_unique<TCaller>();
    caller->Thread.reset(QThread::create([this, request, caller = caller.get()] {
      caller->Answer = AskChannel(channel, request + '\n', 10000);
    }));
    caller->Thread->start();
    return caller;
  }
  // Serves the event loop until done holds or 10 s have passed.
  static bool Until(const std::function<bool()> &done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  static bool Finished(const TCaller &caller) { return caller.Thread->isFinished(); }

  static std::string Fill(const char *host, const char *login = "alice") {
    return json{
        {"type", "fill"}, {"url", std::string("https://") + host + "/login"}, {"login", login}}
        .dump();
  }

  std::u16string channel;
  std::vector<TKvFillRequest> handed;
  std::vector<TKvFillAnswer> answers;
};

TEST_F(BrowserBridge, AnswersAGreetingAtOnceAndSaysWhyItCannotTakeARequest) {
  const auto bridge = Listening();
  const struct {
    std::string Request, Answer;
  } cases[] = {
      {R"({"type":"hello"})", R"({"type":"hello"})"},
      {"not json", "it is no JSON object"},
      {R"({"type":"fill","url":"https://a.example/","form":"wizard"})", "wizard\\\" is unknown"},
  };
  for (const auto &c : cases) {
    const auto caller = Ask(c.Request);
    ASSERT_TRUE(Until([&] { return Finished(*caller); })) << c.Request;
    ASSERT_TRUE(caller->Answer) << c.Request;
    EXPECT_NE(caller->Answer->find(c.Answer), std::string::npos) << *caller->Answer;
  }
  EXPECT_TRUE(handed.empty());
}

TEST_F(BrowserBridge, HandsFillRequestsOnOneAtATimeAndEachAnswerGoesToItsCaller) {
  const auto bridge = Listening();
  const auto first = Ask(Fill("one.example"));
  ASSERT_TRUE(Until([&] { return handed.size() == 1; }));
  const auto second = Ask(Fill("two.example"));
  // The second waits while the first is being filled.
  QThread::msleep(300);
  QCoreApplication::processEvents();
  EXPECT_EQ(handed.size(), 1u);

  EXPECT_TRUE(answers[0](R"({"type":"password","password":"one"})"));
  EXPECT_FALSE(answers[0](R"({"type":"password","password":"again"})")); // it goes nowhere
  ASSERT_TRUE(Until([&] { return Finished(*first) && handed.size() == 2; }));
  EXPECT_EQ(first->Answer, R"({"type":"password","password":"one"})");
  EXPECT_EQ(handed[0].PageURL, u"https://one.example/login");
  EXPECT_EQ(handed[1].PageURL, u"https://two.example/login");

  EXPECT_TRUE(answers[1](R"({"type":"cancelled","message":"Closed."})"));
  ASSERT_TRUE(Until([&] { return Finished(*second); }));
  EXPECT_EQ(second->Answer, R"({"type":"cancelled","message":"Closed."})");
}

TEST_F(BrowserBridge, ARequestNobodyAnswersInTimeIsToldSoAndTheNextIsHandedOn) {
  const auto bridge = Listening(1000);
  const auto first = Ask(Fill("one.example"));
  ASSERT_TRUE(Until([&] { return Finished(*first); }));
  ASSERT_TRUE(first->Answer);
  EXPECT_EQ(json::parse(*first->Answer)["type"], "error");
  EXPECT_NE(first->Answer->find("within two minutes"), std::string::npos) << *first->Answer;

  const auto second = Ask(Fill("two.example"));
  ASSERT_TRUE(Until([&] { return handed.size() == 2; }));
  EXPECT_FALSE(answers[0](R"({"type":"password","password":"late"})")); // too late: not sent
  EXPECT_TRUE(answers[1](R"({"type":"password","password":"two"})"));
  ASSERT_TRUE(Until([&] { return Finished(*second); }));
  EXPECT_EQ(second->Answer, R"({"type":"password","password":"two"})");
}

// The browser host as a browser starts it: frames on its standard input and output, the data
// folder's channel found from the environment (POSIX the test's own folders; under Wine the
// prefix's, which no other test's program listens on).
class BrowserHost : public BrowserBridge {
protected:
  void SetUp() override {
    BrowserBridge::SetUp();
#ifdef _WIN32
    channel = InstancePlaces(ProcessEnvironment()).BrowserChannel.toStdU16String();
#endif
  }
  void Start(QProcess &host) {
#ifdef _WIN32
    // The host is built beside the tray program, two folders up from the tests.
    host.setProgram(QCoreApplication::applicationDirPath() +
                    QStringLiteral("/../../src/app/quillgate-browser-host.exe"));
#else
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((folder / "data").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
               QString::fromStdString((folder / "run").string()));
    host.setProcessEnvironment(env);
    host.setProgram(QStringLiteral(KV_BROWSER_HOST));
#endif
    host.setArguments({QStringLiteral("chrome-extension://id/")});
    host.start();
#ifdef _WIN32
    // Wine now and then refuses a process start at once while other programs of its prefix
    // start (seen once in the full gate, never alone): one more try tells that from a host that
    // cannot start.
    if (!host.waitForStarted()) {
      QThread::msleep(500);
      host.start();
    }
#endif
    ASSERT_TRUE(host.waitForStarted()) << host.errorString().toStdString();
  }
  static QByteArray Frame(const std::string &message) {
    const auto length = static_cast<uint32_t>(message.size());
    return QByteArray(reinterpret_cast<const char *>(&length), sizeof length) +
           QByteArray::fromStdString(message);
  }
  // The next frame the host writes, serving the bridge meanwhile.
  static std::optional<std::string> ReadFrame(QProcess &host) {
    QByteArray got;
    uint32_t length = 0;
    const bool whole = Until([&] {
      got += host.readAllStandardOutput();
      if (got.size() >= 4)
        std::memcpy(&length, got.constData(), sizeof length);
      return got.size() >= 4 && std::size_t(got.size()) >= 4 + length;
    });
    if (!whole)
      return std::nullopt;
    return got.mid(4, qsizetype(length)).toStdString();
  }
};

TEST_F(BrowserHost, RelaysEachFrameToTheProgramAndItsAnswerBackUntilTheBrowserCloses) {
  const auto bridge = Listening();
  QProcess host;
  Start(host);
  host.write(Frame(Fill("one.example")));
  ASSERT_TRUE(Until([&] { return handed.size() == 1; }));
  answers[0](R"({"type":"password","password":"p\"1"})");
  EXPECT_EQ(ReadFrame(host), R"({"type":"password","password":"p\"1"})");

  // A second request on the same pipe; a line break between JSON tokens is no line end.
  host.write(Frame("{\"type\":\"fill\",\n\"url\":\"https://two.example/\"}"));
  ASSERT_TRUE(Until([&] { return handed.size() == 2; }));
  EXPECT_EQ(handed[1].PageURL, u"https://two.example/");
  answers[1](R"({"type":"cancelled","message":"Closed."})");
  EXPECT_EQ(ReadFrame(host), R"({"type":"cancelled","message":"Closed."})");

  host.closeWriteChannel();
  ASSERT_TRUE(Until([&] { return host.state() == QProcess::NotRunning; }));
  EXPECT_EQ(host.exitCode(), 0);
}

TEST_F(BrowserHost, EndsWithItsReasonOnAFrameItCannotTake) {
  const auto bridge = Listening();
  const struct {
    const char *What;
    QByteArray Input;
    const char *Said;
  } cases[] = {
      {"oversize", Frame(std::string(70000, ' ')), "longer than the 65536 taken"},
      {"cut", Frame(Fill("one.example")).left(10), "closed inside a message"},
  };
  for (const auto &c : cases) {
    QProcess host;
    Start(host);
    host.write(c.Input);
    host.closeWriteChannel();
    ASSERT_TRUE(Until([&] { return host.state() == QProcess::NotRunning; })) << c.What;
    EXPECT_EQ(host.exitCode(), 1) << c.What;
    const QByteArray said = host.readAllStandardError();
    EXPECT_TRUE(said.startsWith("quillgate-browser-host: ")) << said.toStdString();
    EXPECT_TRUE(said.contains(c.Said)) << said.toStdString();
    EXPECT_TRUE(host.readAllStandardOutput().isEmpty()) << c.What;
  }
  EXPECT_TRUE(handed.empty());
}

} // namespace
