// SPDX-License-Identifier: GPL-3.0-or-later
// The main window for a user with 10,000 sites and 50,000 logins, offscreen, with real files in a
// temporary folder: opening (through its first paint) and closing, each under 100 ms; "Generate"
// for a new URL (the site joins the list and gets a button) and a remembered one, each under 5 ms.

#include "platform/DataProtection.h"
#include "platform/Environment.h"
#include "platform/posix/Environment.h"
#include "ui/MainFrm.h"
#include "ui/SecretClipboard.h"
#include "ui/ThumbButtonGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>

namespace {

// No saved password is read or written here.
class NoProtection : public IKvDataProtection {
public:
  // Every method here fails with a filled-in failure and returns nothing, so any attempt to seal,
  // unseal or find a key place ends in an error.
  std::optional<ByteArray> Protect(const ByteArray &, bool,
                                   TKvProtectionFailure &failure) override {
    failure = {KvErrorInvalidData, u"No protection in the benchmark."};
    return std::nullopt;
  }
  std::optional<ByteArray> Unprotect(const ByteArray &, TKvProtectionFailure &failure) override {
    failure = {KvErrorInvalidData, u"No protection in the benchmark."};
    return std::nullopt;
  }
  std::u16string PlaceOf(const ByteArray &) const override { return {}; }
  std::optional<TKvKeyPlace> SealingPlace(TKvProtectionFailure &failure) override {
    failure = {KvErrorNotFound, u"No protection in the benchmark."};
    return std::nullopt;
  }
  void AgreeToPlace() override {}
};

// Builds a temporary home with the XDG data and config folders inside it, writes the list files
// there, and opens windows on it; a QApplication must already exist for the clipboard member.
struct Profile {
  explicit Profile(int sites, int loginsPerSite) {
    const std::string root = folder.path().toStdString();
    env = std::make_unique<TKvFixedEnvironment>(std::map<std::string, std::string>{
        {"HOME", root}, {"XDG_DATA_HOME", root + "/data"}, {"XDG_CONFIG_HOME", root + "/config"}});
    const std::string data = root + "/data/Korvane Quillgate";
    CreateFolderPath(data, 0700);
    std::ofstream urls(data + "/urls.db", std::ios::binary);
    std::ofstream logins(data + "/logins.db", std::ios::binary);
    // Each site gets loginsPerSite logins that share its index prefix, so the totals are sites and
    // sites times loginsPerSite lines.
    for (int site = 1; site <= sites; ++site) {
      // Stored out of index order, as reordering leaves them.
      const int index = sites + 1 - site;
      urls << index << ":https://www.site" << index << ".example.org/login?next=/home\r\n";
      for (int login = 0; login < loginsPerSite; ++login)
        logins << index << ":user" << login << "@mail.example.com\r\n";
    }
  }
  std::unique_ptr<TfmMain> Open() {
    auto window = std::make_unique<TfmMain>(*env, protection, clipboard, u"/usr/bin/quillgate",
                                            [](const std::u16string &) {});
    // Each warning is counted, so a run can check afterwards whether Generate stopped.
    window->SetWarningBox([this](const std::u16string &, const std::u16string &) { ++warnings; });
    // repaint after show paints at once, so the first paint falls inside the measured time.
    window->show();
    window->repaint();
    return window;
  }

  QTemporaryDir folder;
  std::unique_ptr<TKvFixedEnvironment> env;
  NoProtection protection;
  TKvClipboardGuard clipboard{*QGuiApplication::clipboard(), std::chrono::seconds(30)};
  int warnings = 0; // a warning means Generate stopped short
};

void OpenWindow(benchmark::State &state) {
  // Five logins per site: 10,000 sites give 50,000 logins.
  Profile profile(static_cast<int>(state.range(0)), 5);
  for (auto _ : state) {
    auto window = profile.Open();
    benchmark::DoNotOptimize(window.get());
    // Destroying the window is left out, so only the opening is measured.
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(OpenWindow)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void CloseWindow(benchmark::State &state) {
  Profile profile(static_cast<int>(state.range(0)), 5);
  for (auto _ : state) {
    // Opening and hiding are left out, so only destroying the window is measured.
    state.PauseTiming();
    auto window = profile.Open();
    window->hide();
    state.ResumeTiming();
    window.reset();
  }
}
BENCHMARK(CloseWindow)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int Sites = 10000;

// Each click adds a site, so the run is kept short: the list stays at about 10,000 sites.
void GenerateNewURL(benchmark::State &state) {
  Profile profile(Sites, 5);
  auto window = profile.Open();
  window->edMasterPass->setText(QStringLiteral("correct horse battery staple"));
  // Counts the clicks, so that after 200 iterations the list should hold Sites + 200 entries.
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++next;
    // A URL that is new on every iteration makes each click add a site rather than find one.
    window->edURL->setText(QStringLiteral("https://new%1.example.net/sign-in").arg(next));
    window->edLogin->setEditText(QStringLiteral("someone@mail.example.com"));
    state.ResumeTiming();
    window->bbGenerate->click();
  }
  // Checked once after the loop: any warning, or a count other than Sites + next, marks the whole
  // run as failed.
  if (profile.warnings > 0 || window->URLs().Count() != Sites + next)
    state.SkipWithError("Generate did not add the new site");
  state.counters["sites"] = static_cast<double>(window->URLs().Count());
}
// A fixed 200 iterations keeps the growth to 2 percent of the 10,000 sites.
BENCHMARK(GenerateNewURL)->Iterations(200)->Unit(benchmark::kMillisecond);

void GenerateKnownURL(benchmark::State &state) {
  Profile profile(Sites, 5);
  auto window = profile.Open();
  window->edMasterPass->setText(QStringLiteral("correct horse battery staple"));
  // The middle button of the group is chosen, and it is selected again outside the timing before
  // each click.
  const int position = window->bgThumbs->Count() / 2;
  for (auto _ : state) {
    state.PauseTiming();
    emit window->bgThumbs->ButtonClicked(position);
    state.ResumeTiming();
    window->bbGenerate->click();
  }
  // A remembered site must give a password and leave the site count at exactly Sites.
  if (profile.warnings > 0 || window->edPassword->text().isEmpty() ||
      window->URLs().Count() != Sites)
    state.SkipWithError("Generate gave no password or changed the site list");
}
BENCHMARK(GenerateKnownURL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // Set before the QApplication is made, since the platform plugin is read then; a platform the
  // caller chose is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
