// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainFrm.h"

#include "common/KvError.h"
#include "common/SecureZero.h"
#include "common/Unicode.h"
#include "crypto/SitePassword.h"
#include "platform/BrowserHostRegistration.h"
#include "platform/DataProtection.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/WebBrowser.h"
#include "sites/RuleChoices.h"
#include "sites/VisibleText.h"
#include "storage/Settings.h"
#include "ui/ErrorBox.h"
#include "ui/HostNames.h"
#ifdef KV_FINGERPRINT
#include "ui/FingerprintView.h"
#endif
#include "ui/Images.h"
#include "ui/LoginCompletion.h"
#include "ui/MainFormLayout.h"
#include "ui/SecretClipboard.h"
#include "ui/SingleLineValidator.h"
#include "ui/SiteLink.h"
#include "ui/SiteRulesDialog.h"
#include "ui/ThumbButtonGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <optional>
#include <utility>

namespace {

QString Q(const std::u16string &text) {
  return QString::fromStdU16String(text);
}

// The button a line edit shows for its action: what assistive technology meets.
QWidget *ButtonOf(const QAction &action, const QWidget &box) {
  for (QObject *object : action.associatedObjects())
    if (auto *button = qobject_cast<QWidget *>(object); button && button != &box)
      return button;
  return nullptr;
}

// What "Delete URL" asks before it takes a site away.
std::u16string SiteDeletionQuestion(const TKvSiteDeletion &deletion) {
  std::u16string question = u"Delete the site " + VisibleText(deletion.URL) + u" from the list";
  if (deletion.Logins == 1)
    question += u", with its login";
  else if (deletion.Logins > 1)
    question += u", with its " + Utf8ToUtf16(std::to_string(deletion.Logins)) + u" logins";
  question += u"?";
  if (deletion.Rules && deletion.Versions)
    question += u"\n\nIts site rules and password versions go too: added again, it gives its first "
                u"passwords.";
  else if (deletion.Rules)
    question += u"\n\nIts site rules go too: added again, it gives its passwords without them.";
  else if (deletion.Versions)
    question += u"\n\nIts password versions go too: added again, it gives its first passwords.";
  return question;
}

// What the window asks before it fills the browser's page of a new site.
std::u16string NewSiteFillQuestion(const std::u16string &host, const std::u16string &rules) {
  std::u16string question = u"Fill passwords for " + VisibleText(host) + u" in the browser?";
  if (!rules.empty())
    question += u"\n\nThe page asks for " + DescribeRules(rules) +
                u": the new site's passwords follow these rules.";
  return question;
}

} // namespace

TfmMain::TfmMain(const IKvEnvironment &env, IKvDataProtection &protection,
                 TKvClipboardGuard &clipboard, std::u16string programPath,
                 TKvErrorReport errorReport, QWidget *parent)
    : QDialog(parent), FEnv(env), FClipboard(clipboard), FProgramPath(std::move(programPath)),
      FErrorReport(std::move(errorReport)), FSavedPassword(GetMasterKeyFileName(env), protection),
      FSession(GetURLsFileName(env), GetLoginsFileName(env), GetConfigFileName(env),
               GetRecordsFileName(env)),
      FPlace(*this) {
  CreateControls();
  FormCreate();
}

TfmMain::~TfmMain() {
  CancelFill(u"The program ended: nothing was filled.");
  FormDestroy();
  // The row outlives the sites it shows: the base class deletes it.
  FSession.SetListener(nullptr);
  bgThumbs->SetSites(nullptr);
}

void TfmMain::CreateControls() {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("Korvane Quillgate v1.5"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
#ifndef Q_OS_WIN
  // Linux taskbars and window switchers show a blank square for a window without an icon; the
  // Windows title bar stays without one.
  setWindowIcon(ProgramIcon());
#endif
  setFixedSize(MainFormWidth, MainFormHeight);
  setFont(WindowFont(MainFormFontPixels));
  CreateFormControls(*this);
  FindControls();
  bgThumbs->SetSites(&FSession.Sites());
  FSession.SetListener(bgThumbs);

  edMasterPass->installEventFilter(this);
  if (auto *secretBox = dynamic_cast<TKvSecretBox *>(edPassword))
    secretBox->SetClipboardGuard(FClipboard, [this] { TellCopied(); });
  CreateCopiedNotice();
  CreatePasswordActions();
  edURL->setValidator(new TKvSingleLineValidator(edURL));
  edLogin->setValidator(new TKvSingleLineValidator(edLogin));
  new TKvLoginCompletion(*edLogin);
  On(new TKvSiteLink(*lbSite), &TKvSiteLink::Clicked, &TfmMain::lbSiteClick);

  CreateKeyboardAccess();
  edMasterPass->setFocus();
  ConnectHandlers();
}

void TfmMain::CreateCopiedNotice() {
  lbCopied = new QLabel(this);
  lbCopied->setObjectName(QStringLiteral("lbCopied"));
  lbCopied->setGeometry(Label1->x(), lbSite->y(), width() - 2 * Label1->x(), lbSite->height());
  lbCopied->setAlignment(Qt::AlignCenter);
  QFont bold = lbSite->font();
  bold.setBold(true);
  lbCopied->setFont(bold);
  lbCopied->hide();
  FCopiedShown = new QTimer(this);
  FCopiedShown->setObjectName(QStringLiteral("tmCopiedShown"));
  FCopiedShown->setSingleShot(true);
  FCopiedShown->setInterval(std::chrono::seconds(4)); // long enough to read the sentence
  connect(FCopiedShown, &QTimer::timeout, this, [this] {
    lbCopied->hide();
    lbSite->show();
    sbCopy->setAccessibleDescription({});
  });
}

void TfmMain::CreateKeyboardAccess() {
  // Left to right, top to bottom, as the eye reads the window.
  QWidget *order[] = {edMasterPass, cbRunOnStartup, cbSave,  cbBrowser,     bgThumbs,
                      edURL,        sbDeleteURL,    edLogin, sbDeleteLogin, edPassword,
                      sbCopy,       bbGenerate,     bbClose};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    setTabOrder(order[i], order[i + 1]);
  // A label's Alt key goes to the box below it; the controls without a caption of their own have
  // theirs in their tooltips.
  Label1->setBuddy(edMasterPass);
  Label2->setBuddy(edURL);
  Label3->setBuddy(edLogin);
  Label4->setBuddy(edPassword);
  sbDeleteURL->setShortcut(QKeySequence(Qt::ALT | Qt::Key_D));
  sbDeleteLogin->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
  auto *toSites = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_T), this);
  connect(toSites, &QShortcut::activated, bgThumbs,
          [this] { bgThumbs->setFocus(Qt::ShortcutFocusReason); });
}

void TfmMain::CreatePasswordActions() {
  // Trailing actions line up from the box's right edge inwards: the rules first, the offer beside.
  acSiteRules = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                            QStringLiteral("Site rules…"), edPassword);
  acSiteRules->setObjectName(QStringLiteral("acSiteRules"));
  acSiteRules->setToolTip(QStringLiteral("Site rules and password version (Ctrl+R)"));
  acSiteRules->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  acSiteRules->setShortcutContext(Qt::WindowShortcut);
  edPassword->addAction(acSiteRules, QLineEdit::TrailingPosition);
  acKnownRules = new QAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                             QStringLiteral("Use the site's known rules"), edPassword);
  acKnownRules->setObjectName(QStringLiteral("acKnownRules"));
  edPassword->addAction(acKnownRules, QLineEdit::TrailingPosition);
  acKnownRules->setVisible(false); // hidden once added, as the box hides only a changed action
  for (QAction *action : {acSiteRules, acKnownRules})
    if (QWidget *button = ButtonOf(*action, *edPassword))
      button->setAccessibleName(action->text());
}

template <typename T> void TfmMain::Find(T *&control, const char *name) {
  control = findChild<T *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  Q_ASSERT(control);
}

void TfmMain::FindControls() {
  Find(Label1, "Label1");
  Find(edMasterPass, "edMasterPass");
  Find(cbRunOnStartup, "cbRunOnStartup");
  Find(cbSave, "cbSave");
  Find(cbBrowser, "cbBrowser");
  Find(Label2, "Label2");
  Find(bgThumbs, "bgThumbs");
  Find(edURL, "edURL");
  Find(sbDeleteURL, "sbDeleteURL");
  Find(Label3, "Label3");
  Find(edLogin, "edLogin");
  Find(sbDeleteLogin, "sbDeleteLogin");
  Find(Label4, "Label4");
  Find(edPassword, "edPassword");
  Find(sbCopy, "sbCopy");
  Find(bbGenerate, "bbGenerate");
  Find(bbClose, "bbClose");
  Find(lbSite, "lbSite");
}

template <typename TSender, typename TSignal>
void TfmMain::On(TSender *sender, TSignal signal, void (TfmMain::*handler)()) {
  connect(sender, signal, this,
          [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TfmMain::ConnectHandlers() {
  On(cbSave, &QCheckBox::toggled, &TfmMain::cbSaveClick);
  On(cbBrowser, &QCheckBox::toggled, &TfmMain::cbBrowserClick);
  On(edMasterPass, &QLineEdit::textChanged, &TfmMain::edMasterPassChange);
  On(cbRunOnStartup, &QCheckBox::toggled, &TfmMain::cbRunOnStartupClick);
  On(bbGenerate, &QPushButton::clicked, &TfmMain::bbGenerateClick);
  On(sbCopy, &QToolButton::clicked, &TfmMain::sbCopyClick);
  connect(bgThumbs, &TKvThumbButtonGroup::ButtonClicked, this,
          [this](int position) { Guarded([this, position] { bgThumbsButtonClicked(position); }); });
  connect(bgThumbs, &TKvThumbButtonGroup::MoveRequested, this, [this](int from, int before) {
    Guarded([this, from, before] { FSession.MoveSite({from, before}); });
  });
  connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
  // Enter in a text box generates; its key goes no further (the login box's completion would
  // hand it on once more). The drop-down holds the focus itself when its label's Alt key gave it,
  // and hands keys on to its text box.
  for (QWidget *box :
       {static_cast<QWidget *>(edMasterPass), static_cast<QWidget *>(edURL),
        static_cast<QWidget *>(edLogin), static_cast<QWidget *>(edLogin->lineEdit())})
    box->installEventFilter(this);
  On(edURL, &QLineEdit::textChanged, &TfmMain::edURLChange);
  // A password on show belongs to the master password, URL and login on show: any change of them
  // takes it away, so that "Copy" never hands over one of other inputs.
  connect(edMasterPass, &QLineEdit::textChanged, edPassword, &QLineEdit::clear);
  connect(edURL, &QLineEdit::textChanged, edPassword, &QLineEdit::clear);
  connect(edLogin, &QComboBox::editTextChanged, edPassword, &QLineEdit::clear);
  // What the box says of its password goes with it.
  connect(edPassword, &QLineEdit::textChanged, this, [this](const QString &password) {
    if (!password.isEmpty())
      return;
    edPassword->setToolTip({});
    acKnownRules->setVisible(false);
  });
  On(acSiteRules, &QAction::triggered, &TfmMain::acSiteRulesClick);
  On(acKnownRules, &QAction::triggered, &TfmMain::acKnownRulesClick);
  On(sbDeleteLogin, &QToolButton::clicked, &TfmMain::sbDeleteLoginClick);
  On(sbDeleteURL, &QToolButton::clicked, &TfmMain::sbDeleteURLClick);
}

void TfmMain::FormCreate() {
  // Both lists exist (empty) from here on. Each step runs even when an earlier one failed, and
  // the first error is reported at the end: an autostart entry that cannot be read must not keep
  // the sites from loading, or the close would have nothing of them to write back.
  TKvFirstError firstError;
  FConfigFile = GetConfigFileName(FEnv);
  firstError.Run([&] { EnsureDataFolder(FEnv); });
#ifdef KV_FINGERPRINT
  if (FingerprintShown(FConfigFile))
    FFingerprint = new TKvFingerprintView(*edMasterPass);
#endif

  firstError.Run([&] { FPlace.Restore(FConfigFile); });

  FFirst = true;
  Guarded([this] {
    std::u16string password;
    const TKvWipeOnExit wipe(password);
    if (FSavedPassword.Load(password)) {
      cbSave->setChecked(true);
      edMasterPass->setText(Q(password));
      ShowFingerprint();
    }
  });
  FFirst = false;
  DescribeSavedPassword();

  firstError.Run([&] {
    if (!GetAutoRun(FEnv).empty())
      cbRunOnStartup->setChecked(true);
  });
  firstError.Run([&] { DescribeBrowserIntegration(); });
  firstError.Run([&] {
    FSession.Open();
    ReportNotices();
  });

  if (firstError.Message)
    ReportError(*firstError.Message);
}

void TfmMain::FormDestroy() {
  if (FDestroyed)
    return;
  FDestroyed = true;
  SaveState();
}

void TfmMain::SaveState() {
  Guarded([this] { FSession.Save(FPlace.ToKeep()); });
  ReportNotices();
}

void TfmMain::ReportNotices() {
  for (const std::u16string &notice : FSession.TakeNotices())
    ReportError(notice);
}

void TfmMain::ReportError(const std::u16string &message) {
  if (FErrorReport)
    FErrorReport(message);
  else
    ShowErrorBox(message, isVisible() ? this : nullptr);
}

void TfmMain::Guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (...) {
    ReportError(CurrentExceptionMessage());
  }
}

void TfmMain::WithMasterPassword(const std::function<void(const std::u16string &)> &use) {
  std::u16string password = edMasterPass->text().toStdU16String();
  const TKvWipeOnExit wipe(password);
  use(password);
}

void TfmMain::KeepTickedOnFailure(QCheckBox *box, const std::function<void()> &change) {
  try {
    change();
  } catch (...) {
    if (!box->isChecked()) {
      // What the tick stands for stays, and the box says so again without changing anything.
      const QSignalBlocker blocker(box);
      box->setChecked(true);
    }
    throw;
  }
}

void TfmMain::cbSaveClick() {
  if (FFirst)
    return;
  try {
    if (cbSave->isChecked())
      SavePasswordTicked();
    else
      KeepTickedOnFailure(cbSave, [this] { FSavedPassword.Unticked(); });
  } catch (...) {
    DescribeSavedPassword();
    throw;
  }
  DescribeSavedPassword();
}

void TfmMain::SavePasswordTicked() {
  std::optional<TKvKeyPlace> ask;
  try {
    WithMasterPassword(
        [&](const std::u16string &password) { ask = FSavedPassword.Ticked(password); });
  } catch (...) {
    SetSaveTick(false);
    throw;
  }
  if (!ask)
    return;
  SetSaveTick(false);
  Ask(ask->Question, ask->Yes, [this] {
    SetSaveTick(true);
    try {
      WithMasterPassword(
          [this](const std::u16string &password) { FSavedPassword.Agreed(password); });
    } catch (...) {
      SetSaveTick(false);
      DescribeSavedPassword();
      throw;
    }
    DescribeSavedPassword();
  });
}

void TfmMain::SetSaveTick(bool ticked) {
  const QSignalBlocker blocker(cbSave);
  cbSave->setChecked(ticked);
}

void TfmMain::DescribeSavedPassword() {
  const QString description = Q(FSavedPassword.Description(cbSave->isChecked()));
  cbSave->setToolTip(description);
  cbSave->setAccessibleDescription(description);
}

void TfmMain::ShowFingerprint() {
#ifdef KV_FINGERPRINT
  if (FFingerprint)
    FFingerprint->Show(edMasterPass->text());
#endif
}

void TfmMain::edMasterPassChange() {
#ifdef KV_FINGERPRINT
  if (FFingerprint)
    FFingerprint->Hide(); // a keystroke: the symbols would belong to the text before it
#endif
}

void TfmMain::SaveGeneratedMaster() {
  // A failed save is told, and the password is still generated.
  Guarded([this] {
    WithMasterPassword([this](const std::u16string &password) {
      FSavedPassword.Generated(cbSave->isChecked(), password);
    });
  });
  DescribeSavedPassword();
}

void TfmMain::cbRunOnStartupClick() {
  KeepTickedOnFailure(cbRunOnStartup,
                      [this] { SetAutoRun(FProgramPath, !cbRunOnStartup->isChecked(), FEnv); });
}

void TfmMain::cbBrowserClick() {
  Guarded([this] {
    if (!cbBrowser->isChecked())
      return UnregisterBrowserHost(FEnv);
    const std::u16string host = BrowserHostBeside(FProgramPath);
    if (!FileExists(host))
      throw EKvError(u"The browsers cannot be told of the program: its browser host \"" + host +
                     u"\" is missing. Install the program again.");
    RegisterBrowserHost(FEnv, host);
  });
  // Whatever happened, the tick shows which browsers know the host.
  Guarded([this] { DescribeBrowserIntegration(); });
}

void TfmMain::DescribeBrowserIntegration() {
  const std::vector<TKvBrowserRegistration> browsers = BrowserHostRegistrations(FEnv);
  std::u16string registered;
  for (const TKvBrowserRegistration &browser : browsers)
    if (browser.State == TKvBrowserHostState::Registered)
      registered += (registered.empty() ? u"" : u", ") + browser.Browser;
  const QSignalBlocker blocker(cbBrowser);
  cbBrowser->setChecked(!registered.empty());
  cbBrowser->setToolTip(Q(u"Lets the browser extension fill passwords from this program.\n" +
                          (registered.empty() ? u"Not registered with any browser of this account."
                                              : u"Registered with " + registered + u".")));
}

void TfmMain::ShowWarning(const std::u16string &message) {
  if (FWarningBox) {
    FWarningBox(u"Error", message);
    return;
  }
  OpenMessageBox(QMessageBox::Warning, QStringLiteral("Error"), Q(message), this);
}

void TfmMain::Ask(const std::u16string &question, const std::u16string &yes,
                  const std::function<void()> &onYes) {
  auto guardedYes = [this, onYes] { Guarded(onYes); };
  if (FQuestionBox)
    return FQuestionBox(u"Korvane Quillgate", question, yes, guardedYes);
  AskInBox(QStringLiteral("Korvane Quillgate"), Q(question), Q(yes), guardedYes, this);
}

int TfmMain::SelectedLogin() const {
  const QString text = edLogin->currentText();
  for (int i = 0; i < edLogin->count(); ++i)
    if (edLogin->itemText(i) == text)
      return i;
  return -1;
}

void TfmMain::OfferLogin(const QString &login) {
  if (SelectedLogin() >= 0)
    return;
  edLogin->addItem(login);
  // Adding to an empty list makes the new entry current, whose text is the login already.
  if (edLogin->currentText() != login)
    edLogin->setEditText(login);
}

bool TfmMain::AskedToConfirm(const std::u16string &url, const std::u16string &login,
                             const std::function<void()> &again) {
  const TKvUnconfirmedTexts texts = FSession.Unconfirmed(url, login);
  if (!texts.Any())
    return false;
  Ask(UseAsTypedQuestion(texts.URL, texts.Login), u"&Use as typed", [this, texts, again] {
    FSession.Confirm(texts);
    again();
  });
  return true;
}

void TfmMain::bbGenerateClick() {
  ShowFingerprint();
  SaveGeneratedMaster();
  Generate();
}

void TfmMain::Generate() {
  std::u16string master = edMasterPass->text().toStdU16String();
  const TKvWipeOnExit wipeMaster(master);
  const std::u16string url = edURL->text().toStdU16String();
  const std::u16string login = edLogin->currentText().toStdU16String();
  // A password on show always belongs to the inputs on show.
  edPassword->clear();
  if (const std::optional<std::u16string> refused = RefusedGenerateInput(master, url))
    return ShowWarning(*refused);
  if (AskedToConfirm(url, login, [this] { Generate(); }))
    return;

  ShowPassword(master, url, login);
  OfferLogin(Q(login));
  FSession.RecordGenerated(url, login);
  AnswerFill(master, url, login);
}

void TfmMain::ShowPassword(const std::u16string &master, const std::u16string &url,
                           const std::u16string &login) {
  const TKvPasswordRecipe recipe = FSession.Recipe(url, login);
  std::u16string derived = DeriveSitePassword(master, url, login, recipe.Version, recipe.Rules);
  const TKvWipeOnExit wipeDerived(derived);
  edPassword->setText(Q(derived));
  edPassword->setToolTip(Q(RecipeDescription(recipe)));
  const std::optional<TKvKnownRule> offer = OfferedKnownRule(url, recipe, derived);
  const QString offerText = offer ? Q(KnownRuleOfferText(*offer)) : QString();
  acKnownRules->setToolTip(offerText);
  acKnownRules->setVisible(offer.has_value());
  // A screen reader gets what the tooltip says.
  if (QWidget *button = ButtonOf(*acKnownRules, *edPassword))
    button->setAccessibleDescription(offerText);
}

void TfmMain::ShowPasswordAgain() {
  std::u16string master = edMasterPass->text().toStdU16String();
  const TKvWipeOnExit wipeMaster(master);
  // The box empties first: a failure leaves no password of the rules before.
  edPassword->clear();
  ShowPassword(master, edURL->text().toStdU16String(), edLogin->currentText().toStdU16String());
}

void TfmMain::acKnownRulesClick() {
  const std::u16string url = edURL->text().toStdU16String();
  const std::optional<TKvKnownRule> known = KnownRuleForURL(url);
  if (!known)
    return;
  FSession.SetRules(url, std::u16string(known->Rules), std::u16string(known->Domain));
  ShowPasswordAgain();
}

void TfmMain::acSiteRulesClick() {
  std::u16string master = edMasterPass->text().toStdU16String();
  const TKvWipeOnExit wipeMaster(master);
  const std::u16string url = edURL->text().toStdU16String();
  const std::u16string login = edLogin->currentText().toStdU16String();
  if (const std::optional<std::u16string> refused = RefusedGenerateInput(master, url))
    return ShowWarning(*refused);
  if (AskedToConfirm(url, login, [this] { acSiteRulesClick(); }))
    return;
  // Window-modal: the tray's menu, and so "Exit", stays within reach.
  auto *dialog =
      new TKvSiteRulesDialog(master, url, login, FSession.Recipe(url, login), FClipboard, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFont(font());
  connect(dialog, &QDialog::accepted, this, [this, dialog, url, login] {
    Guarded([&] {
      const std::u16string rules = dialog->Rules();
      FSession.SetRules(url, rules, RulesFromFor(url, rules));
      FSession.SetVersion(url, login, dialog->Version());
      if (!edPassword->text().isEmpty())
        ShowPasswordAgain();
    });
  });
  dialog->open();
}

void TfmMain::sbCopyClick() {
  edPassword->selectAll();
  if (FClipboard.Copy(edPassword->selectedText()))
    TellCopied();
}

void TfmMain::TellCopied() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(FClipboard.ClearAfter());
  ShowNotice(Q(CopiedNotice(static_cast<int32_t>(seconds.count()))), sbCopy);
}

void TfmMain::ShowNotice(const QString &notice, QWidget *describes) {
  lbCopied->setText(notice);
  lbSite->hide();
  lbCopied->show();
  if (describes != nullptr)
    describes->setAccessibleDescription(notice);
  FCopiedShown->start();
}

void TfmMain::FillForBrowser(const TKvFillRequest &request, const TKvPageSite &page,
                             TKvFillAnswer answer) {
  CancelFill(u"Another page asked to be filled first.");
  const std::vector<int32_t> listed = SitesOnHost(FSession.Sites(), page.Host, HostToAscii);
  FFill = TPendingFill{request, page, std::move(answer), listed.empty(), false};
  if (listed.size() == 1) {
    bgThumbsButtonClicked(listed.front());
  } else {
    edPassword->clear();
    // Several sites on the host: the row narrows to them, and the user picks one.
    edURL->setText(Q(listed.empty() ? page.URL : page.Host));
  }
  if (request.Login && !request.Login->empty())
    edLogin->setEditText(Q(*request.Login));
  const bool masterTyped = !edMasterPass->text().isEmpty();
  if (listed.empty()) {
    const std::u16string rules = RulesOfField(request.Field);
    Ask(NewSiteFillQuestion(page.Host, rules), u"&Fill", [this, rules, url = page.URL] {
      if (!FFill || FFill->Page.URL != url)
        return;
      FFill->Agreed = true;
      if (!rules.empty())
        FSession.SetRules(url, rules, RulesFromFor(url, rules));
      if (!edMasterPass->text().isEmpty())
        Generate();
      else
        edMasterPass->setFocus();
    });
    return;
  }
  if (listed.size() == 1 && masterTyped)
    return Generate();
  ShowNotice(Q(listed.size() == 1 ? u"Type the master password and Generate to fill the page."
                                  : u"Pick the site for " + page.Host + u", then Generate."));
  if (masterTyped)
    bgThumbs->setFocus();
  else
    edMasterPass->setFocus();
}

void TfmMain::AnswerFill(const std::u16string &master, const std::u16string &url,
                         const std::u16string &login) {
  // A page is filled only with a password of its own host: never with another site's.
  if (!FFill || (FFill->NewSite && !FFill->Agreed) ||
      !URLOnHost(url, FFill->Page.Host, HostToAscii))
    return;
  const TPendingFill fill = std::move(*FFill);
  FFill.reset();
  const TKvPasswordRecipe recipe = FSession.Recipe(url, login);
  if (!fill.Answer(FillAnswer(master, {url, login, recipe}, fill.Request.Form)))
    return ShowNotice(Q(u"The browser no longer waits: nothing was filled for " + fill.Page.Host));
  ShowNotice(Q(u"Filled in the browser for " + fill.Page.Host));
  if (fill.Request.Form == TKvPageForm::Change)
    AskToRecordNewVersion(url, login, recipe.Version + 1);
}

void TfmMain::AskToRecordNewVersion(const std::u16string &url, const std::u16string &login,
                                    int32_t version) {
  Ask(u"Did " + VisibleText(url) +
          u" take the new password?\n\nSay yes once the site has "
          u"confirmed the change: from then on, this login gives the new password.",
      u"&Record new password", [this, url, login, version] {
        FSession.SetVersion(url, login, version);
        if (edURL->text().toStdU16String() == url &&
            edLogin->currentText().toStdU16String() == login && !edPassword->text().isEmpty())
          ShowPasswordAgain();
      });
}

void TfmMain::CancelFill(const std::u16string &why) {
  if (!FFill)
    return;
  const TKvFillAnswer answer = std::move(FFill->Answer);
  FFill.reset();
  answer(CancelledAnswer(why));
}

void TfmMain::bgThumbsButtonClicked(int32_t P) {
  const TKvSiteChoice choice = FSession.Choose(P);
  edPassword->clear();
  FShowingChoice = true;
  edURL->setText(Q(choice.URL));
  FShowingChoice = false;
  edLogin->clear();
  edLogin->clearEditText();
  for (const std::u16string &login : choice.Logins)
    edLogin->addItem(Q(login));
  // Qt makes the first entry current when entries come into an empty list; the user picks one,
  // unless the site has a last used login: that one stands, selected, so typing replaces it.
  edLogin->setCurrentIndex(-1);
  edLogin->clearEditText();
  if (choice.LastLogin) {
    edLogin->setEditText(Q(*choice.LastLogin));
    edLogin->lineEdit()->selectAll();
  }
}

void TfmMain::edURLChange() {
  // The row narrows to what the user types; the URL a button put in leaves it as it is, so that
  // the button stays where it was clicked.
  if (!FShowingChoice)
    bgThumbs->SetFilter(edURL->text());
  edLogin->clear();
  edLogin->clearEditText();
}

void TfmMain::lbSiteClick() {
  if (FOpenAddress)
    FOpenAddress(HomePageAddress());
  else
    OpenWebAddress(HomePageAddress().toStdU16String());
}

void TfmMain::sbDeleteLoginClick() {
  const std::u16string url = edURL->text().toStdU16String();
  const std::u16string login = edLogin->currentText().toStdU16String();
  if (SelectedLogin() < 0 || !FSession.SiteDeletion(url))
    return;
  Ask(u"Delete the login \"" + VisibleText(login) + u"\" of " + VisibleText(url) +
          u" from the list?\n\nIts password does not change: the same login gives it again.",
      u"&Delete login", [this, url, login] {
        // The boxes may have changed while the question was open.
        if (edURL->text().toStdU16String() != url ||
            edLogin->currentText().toStdU16String() != login)
          return;
        const int selected = SelectedLogin();
        if (selected < 0 || !FSession.DeleteLogin(url, login))
          return;
        edLogin->removeItem(selected);
        edLogin->setCurrentIndex(-1);
        edLogin->clearEditText();
      });
}

void TfmMain::sbDeleteURLClick() {
  const std::u16string url = edURL->text().toStdU16String();
  const std::optional<TKvSiteDeletion> deletion = FSession.SiteDeletion(url);
  if (!deletion)
    return;
  Ask(SiteDeletionQuestion(*deletion), u"&Delete site", [this, url] {
    if (edURL->text().toStdU16String() != url || !FSession.DeleteSite(url))
      return;
    edURL->clear();
    edLogin->clearEditText();
  });
}

bool TfmMain::eventFilter(QObject *watched, QEvent *event) {
  // The user moving the focus on (Tab, Shift+Tab, a click, a shortcut) finishes the entry. A
  // window that takes the focus (an error box, another program) or a pop-up menu only interrupts
  // it.
  if (watched == edMasterPass && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason)
      Guarded([this] { ShowFingerprint(); });
  }
  if (event->type() == QEvent::KeyPress && (watched == edMasterPass || watched == edURL ||
                                            watched == edLogin || watched == edLogin->lineEdit())) {
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int key = keyEvent->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      bbGenerate->click();
      return true;
    }
    // An Alt key that is none of the window's types nothing: a slip on the way to a control must
    // not change a password. AltGr arrives as Ctrl+Alt on Windows and as neither elsewhere.
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
        !keyEvent->text().isEmpty())
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfmMain::keyPressEvent(QKeyEvent *event) {
  // Escape is Close, saving as Close does. Enter generates from the text boxes (eventFilter),
  // presses a focused button as Space does, and does nothing elsewhere: no button of the window is
  // a default one.
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    bbClose->click();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    auto *button = qobject_cast<QAbstractButton *>(focusWidget());
    if (button && !button->isCheckable())
      button->click();
    else
      event->ignore();
  } else {
    QDialog::keyPressEvent(event);
  }
}

void TfmMain::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FPlace.Fit();
}

void TfmMain::moveEvent(QMoveEvent *event) {
  QDialog::moveEvent(event);
  FPlace.Fit(); // the window manager framed the window: the frame's size is known now
  FPlace.Remember();
}

void TfmMain::closeEvent(QCloseEvent *event) {
  FPlace.Remember();
  QDialog::closeEvent(event);
}

void TfmMain::done(int result) {
  CancelFill(u"The window was closed without Generate: nothing was filled.");
  FPlace.Remember();
  QDialog::done(result);
}
