// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: the master password, the recently-used sites, the URL and login boxes and the
// generated password. It reads its files when it is created (FormCreate) and writes the lists and
// its position back when it is destroyed (FormDestroy); nothing of it survives in between. Where
// the display platform keeps windows from knowing their position (Wayland), the position is
// neither read nor written (WindowPositionKept). What happens to the sites and logins is
// TKvSiteSession's to decide; the window shows it and forwards the user's actions. A password is
// derived with its site's rules and its login's version (the session's recipe); the password box's
// actions open the site rules dialog and offer a site's known rules that the password breaks.

#include "sites/BrowserFill.h"
#include "sites/SiteSession.h"
#include "storage/SavedMasterPassword.h"
#include "ui/SiteLink.h"
#include "ui/WindowPlace.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class IKvEnvironment;
class IKvDataProtection;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TKvFingerprintView;
class TKvClipboardGuard;
class TKvThumbButtonGroup;

// Where the window's errors go; the default shows the program's error box.
using TKvErrorReport = std::function<void(const std::u16string &message)>;

// Shows a warning to the user: caption and message. The default is a box with the warning icon
// and one "OK" button, modal to the main window only.
using TKvWarningBox =
    std::function<void(const std::u16string &caption, const std::u16string &message)>;
// Asks the user a question: caption, text and the text of the button that says yes; onYes runs
// when the user picks it. The default is AskInBox, modal to the main window only.
using TKvQuestionBox =
    std::function<void(const std::u16string &caption, const std::u16string &question,
                       const std::u16string &yes, std::function<void()> onYes)>;
// Hands an address to the platform to open in the default browser.
using TKvOpenAddress = std::function<void(const QString &address)>;

class TfmMain : public QDialog {
  Q_OBJECT

public:
  // env decides the data folder and the autostart entry; protection seals the saved master
  // password (one per run); every copy of the password goes through clipboard, the program's, which
  // takes it back later; programPath is what "Run on startup" registers. Runs FormCreate.
  TfmMain(const IKvEnvironment &env, IKvDataProtection &protection, TKvClipboardGuard &clipboard,
          std::u16string programPath, TKvErrorReport errorReport = {}, QWidget *parent = nullptr);
  // Runs FormDestroy when it has not run yet.
  ~TfmMain() override;

  // The closing sequence, SaveState. Runs once.
  void FormDestroy();
  // Writes what the window keeps: the position (where it is kept), then what changed of the lists.
  // Every step runs even when an earlier one fails; the first error goes to the error report, and
  // what the user should know of the files (a copy kept aside) follows it. The window stays as it
  // is; may run any number of times.
  void SaveState();

  // A page of the browser to fill (page is its site): the window shows the page's site, and the
  // login the page or the site's records give. It answers with the password it then gives (a
  // change form also gets the next version's, which is recorded only when the user says the site
  // took it): at once when the master password is in its box and one listed site is on the
  // page's host; else at the next Generate while the URL box is on the page's host. A new site
  // asks first, and takes the page field's rules. Another fill, or the closing, answers the one
  // that waits that nothing was filled.
  void FillForBrowser(const TKvFillRequest &request, const TKvPageSite &page, TKvFillAnswer answer);

  // The site list and login list, and the site of a button, for tests.
  const TKvURLs &URLs() const { return FSession.URLs(); }
  const TKvLogins &Logins() const { return FSession.Logins(); }
  const TKvSite &Site(int position) const { return FSession.Sites().at(std::size_t(position)); }
  // The position of the button last clicked, -1 for none (TKvSiteSession::Remembered).
  int32_t LastClickedButton() const { return FSession.Remembered(); }

  // Replace how warnings are shown and how the home page is opened (tests capture both).
  void SetWarningBox(TKvWarningBox warningBox) { FWarningBox = std::move(warningBox); }
  void SetOpenAddress(TKvOpenAddress openAddress) { FOpenAddress = std::move(openAddress); }
  void SetQuestionBox(TKvQuestionBox questionBox) { FQuestionBox = std::move(questionBox); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void done(int result) override;

private:
  // Builds the controls from the form's table, then gives them what the table does not say.
  void CreateControls();
  // The tab order, the Alt keys of the controls without a caption of their own and the labels'.
  void CreateKeyboardAccess();
  // The label that says a copy succeeded, hidden until one does.
  void CreateCopiedNotice();
  // The password box's actions: "Site rules…" and the offer of the site's known rules.
  void CreatePasswordActions();
  template <typename T> void Find(T *&control, const char *name);
  void FindControls();
  // Connects signal of sender to handler, whose errors go to the error report.
  template <typename TSender, typename TSignal>
  void On(TSender *sender, TSignal signal, void (TfmMain::*handler)());
  void ConnectHandlers();
  void FormCreate();
  void ReportError(const std::u16string &message);
  void ReportNotices();

  // Hands the master password box's text to use, and wipes the copy afterwards.
  void WithMasterPassword(const std::function<void(const std::u16string &)> &use);
  // The "Save password" box's tick: saved where the saved password allows it at once; else the
  // box is unticked quietly and the user asked first (Cancel leaves it so). A failed save
  // unticks it quietly too.
  void SavePasswordTicked();
  // Ticks "Save password" without its handler, or unticks it.
  void SetSaveTick(bool ticked);
  // The box's tooltip and accessible description: where the saved password's key is kept.
  void DescribeSavedPassword();
  // A Generate finishes the master password's entry: saved when it changed and the box is ticked.
  void SaveGeneratedMaster();
  // Computes the master password's fingerprint for a finished entry (the user moved the focus out
  // of the box, "Generate" was pressed, a saved password was loaded); never while the user types,
  // nor when another window or a pop-up menu takes the focus.
  void ShowFingerprint();
  // Runs change for the box's new tick; when an untick fails, the box is ticked again quietly.
  void KeepTickedOnFailure(QCheckBox *box, const std::function<void()> &change);
  void cbSaveClick();
  void edMasterPassChange();
  void cbRunOnStartupClick();
  // Registers the browser host beside the program with the user's browsers, or removes it.
  void cbBrowserClick();
  // The box's tick and tooltip: the browsers the host is registered with.
  void DescribeBrowserIntegration();
  void bbGenerateClick();
  // Generate's work after the fingerprint: the password of the boxes' texts, shown and recorded.
  void Generate();
  // Asks once when the URL or login box holds a new text with an invisible difference
  // (TKvSiteSession::Unconfirmed) and returns true; again runs when the user takes it as typed.
  // False, and nothing asked, when nothing needs the user's word.
  bool AskedToConfirm(const std::u16string &url, const std::u16string &login,
                      const std::function<void()> &again);
  // Shows the password of the recipe recorded for url and login, with what the box says of it and
  // the offer of the site's known rules where it stands. Raises the error of rules that cannot be
  // used; the box is left as it was then.
  void ShowPassword(const std::u16string &master, const std::u16string &url,
                    const std::u16string &login);
  // The same for the boxes' inputs, after their recipe changed.
  void ShowPasswordAgain();
  void acKnownRulesClick();
  void acSiteRulesClick();
  void sbCopyClick();
  // Says for a moment, in place of the link at the bottom, that a copy succeeded and when the
  // clipboard clears; screen readers hear it as the Copy button's description.
  void TellCopied();
  void bgThumbsButtonClicked(int32_t P);
  void edURLChange();
  void lbSiteClick();
  void sbDeleteLoginClick();
  void sbDeleteURLClick();

  // The login drop-down's entry that its text equals exactly; -1 for none.
  int SelectedLogin() const;
  // Makes login an entry of the drop-down unless one is exactly it, keeping it as the text.
  void OfferLogin(const QString &login);
  void ShowWarning(const std::u16string &message);
  // Asks the question; onYes runs, guarded, once the user says yes.
  void Ask(const std::u16string &question, const std::u16string &yes,
           const std::function<void()> &onYes);

  void AnswerFill(const std::u16string &master, const std::u16string &url,
                  const std::u16string &login);
  void CancelFill(const std::u16string &why);
  void AskToRecordNewVersion(const std::u16string &url, const std::u16string &login,
                             int32_t version);
  void ShowNotice(const QString &notice, QWidget *describes = nullptr);
  // Runs action; an error it raises goes to the error report instead of the event loop.
  void Guarded(const std::function<void()> &action);

  const IKvEnvironment &FEnv;
  TKvClipboardGuard &FClipboard;
  std::u16string FProgramPath;
  TKvErrorReport FErrorReport;
  TKvWarningBox FWarningBox;
  TKvOpenAddress FOpenAddress;
  TKvQuestionBox FQuestionBox;

  // The window's state, as the closing sequence and the actions use it.
  bool FFirst = false;                   // FormCreate fills the boxes: their handlers store nothing
  bool FShowingChoice = false;           // a button's site goes into the URL box
  TKvSavedMasterPassword FSavedPassword; // master.key
  TKvSiteSession FSession;               // the site list and the login list, with their files
  std::u16string FConfigFile;
  bool FDestroyed = false;
  TKvWindowPlace FPlace;
  TKvFingerprintView *FFingerprint = nullptr; // the box's; none where it is hidden or not built
  QTimer *FCopiedShown = nullptr;             // how long the copy's notice stays

  // The browser's page that waits for its password.
  struct TPendingFill {
    TKvFillRequest Request;
    TKvPageSite Page;
    TKvFillAnswer Answer;
    bool NewSite = false; // no listed site was on its host
    bool Agreed = false;  // the user agreed to fill a new site's page
  };
  std::optional<TPendingFill> FFill;

public:
  // The controls, named as their object names.
  QLabel *Label1;
  QLineEdit *edMasterPass;
  QCheckBox *cbRunOnStartup;
  QCheckBox *cbSave;
  QCheckBox *cbBrowser;
  QLabel *Label2;
  TKvThumbButtonGroup *bgThumbs;
  QLineEdit *edURL;
  QToolButton *sbDeleteURL;
  QLabel *Label3;
  QComboBox *edLogin;
  QToolButton *sbDeleteLogin;
  QLabel *Label4;
  QLineEdit *edPassword;
  QToolButton *sbCopy;
  QAction *acSiteRules;  // the password box's
  QAction *acKnownRules; // the password box's, shown with the offer
  QPushButton *bbGenerate;
  QPushButton *bbClose;
  QLabel *lbSite;
  QLabel *lbCopied; // the copy's notice, over the link while it shows
};
