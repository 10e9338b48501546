// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built quillgate-cli as a user or a script would.

#include "support/OpenSslReference.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A data home of the test's own that holds no data folder, for runs that must find none.
const std::string &EmptyDataHome() {
  // Built on the first call and destroyed when the test process exits, so every run in the process
  // shares one folder. The process id in its name keeps test processes that run side by side
  // apart.
  static const struct TEmptyFolder {
    std::string Path =
        (std::filesystem::temp_directory_path() / ("kvcli-empty." + std::to_string(getpid())))
            .string();
    // create_directory reports false and does nothing if the folder is already there, so an
    // existing folder of the same name is reused.
    TEmptyFolder() { std::filesystem::create_directory(Path); }
    // Runs at the normal exit of the test process and removes the folder it made.
    ~TEmptyFolder() { std::filesystem::remove(Path); }
  } folder;
  return folder.Path;
}

// The user's folders of the program's environment, each in place of the test's own, so that no run
// ever reads or writes the real user's data: by default the data home in a folder of its own.
using TFolders = std::map<std::string, std::string>;

// The default for RunCli's folders. Only XDG_DATA_HOME is replaced, and it points at the empty
// folder, so a derive run finds no data folder and uses no recorded site.
TFolders EmptyDataFolders() {
  return {{"XDG_DATA_HOME", EmptyDataHome()}};
}

// The program's environment: the test's own, with the folders in place of its.
class TEnvironment {
public:
  // Builds the block that execve takes as envp. It holds every entry of environ whose name is not
  // a key of folders, then one "NAME=value" for each key, then a null pointer. For example, with
  // folders {"XDG_DATA_HOME": "/tmp/x"} an inherited XDG_DATA_HOME is dropped and
  // XDG_DATA_HOME=/tmp/x is appended, so the variable appears once.
  explicit TEnvironment(const TFolders &folders) {
    for (char **variable = environ; *variable != nullptr; ++variable) {
      // The name is everything before the first '='. An entry with no '=' gives npos, so the whole
      // entry is taken as its name.
      const std::string_view entry(*variable);
      if (!folders.contains(std::string(entry.substr(0, entry.find('=')))))
        FVariables.emplace_back(entry);
    }
    for (const auto &[name, value] : folders)
      FVariables.emplace_back(name).append("=").append(value);
    // Pointers are taken only after every string is in FVariables. An emplace_back that grows the
    // vector moves the strings, and a short string's characters move with it.
    for (std::string &variable : FVariables)
      FPointers.push_back(variable.data());
    FPointers.push_back(nullptr);
  }
  // The pointers aim into this object's own strings. The object must therefore outlive the execve
  // that uses them, and a copy would still point at the original's strings.
  char **Get() { return FPointers.data(); }

private:
  // Owns the "NAME=value" texts that FPointers points into.
  std::vector<std::string> FVariables;
  // The null-terminated array handed to execve.
  std::vector<char *> FPointers;
};

// exitCode stays -1 when the pipes cannot be made or when the program ends by a signal instead of
// exiting.
struct CliRun {
  int exitCode = -1;
  std::string out, err;
};

// Reads until end of file or a read error, so it returns only once every holder of the pipe's
// write end has closed it.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, size_t(n));
  return text;
}

// stdoutFile, when given, takes the program's standard output instead of a pipe. folders are the
// user's folders the program finds; program is the quillgate-cli to run.
CliRun RunCli(const std::vector<std::string> &args, const std::string &input,
              const char *stdoutFile = nullptr, const TFolders &folders = EmptyDataFolders(),
              const std::string &program = QUILLGATE_CLI) {
  // in carries the input to the program; out and err bring its two outputs back. Index 0 of each
  // is the read end and index 1 the write end.
  int in[2], out[2], err[2];
  // If any pipe fails, the result is the default CliRun: exit code -1 and empty outputs, which
  // every test's exit-code check rejects.
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
    return {};
  // Made before fork, so the child only hands its copy of the pointers to execve.
  TEnvironment environment(folders);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's standard input, output and error become its ends of the three pipes.
    dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
    if (stdoutFile != nullptr)
      dup2(open(stdoutFile, O_WRONLY | O_CLOEXEC), 1);
    // The child must drop its copy of in[1]. Otherwise the program's input would never reach end
    // of file, because a write end would still be open.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      close(fd);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const auto &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // execve does not search PATH, so program must be a path to the file. argv[0] is that same
    // path.
    execve(argv[0], argv.data(), environment.Get());
    // Reached only if execve failed. _exit skips the exit handlers and buffered output the child
    // inherited, and 127 is the shell's code for a command that could not be run.
    _exit(127);
  }
  // If out[1] and err[1] were not closed here, ReadAll would never see end of file, because the
  // parent would still hold a write end.
  close(in[0]), close(out[1]), close(err[1]);
  // The program may exit without reading its input: a short write is fine, a signal is not.
  signal(SIGPIPE, SIG_IGN);
  // The whole input goes out in one write. If the program has already exited without reading, the
  // write fails with EPIPE instead of killing the test.
  if (write(in[1], input.data(), input.size()) < 0) {
    EXPECT_EQ(errno, EPIPE);
  }
  // Closing the pipe gives end of file. That is how the program sees where input stops, as in a
  // first line with no line end.
  close(in[1]);
  CliRun run;
  run.out = ReadAll(out[0]); // outputs are far smaller than a pipe's buffer
  run.err = ReadAll(err[0]);
  close(out[0]), close(err[0]);
  int status = 0;
  // The program is reaped only after both outputs have reached end of file.
  waitpid(pid, &status, 0);
  // A program killed by a signal counts as -1, which no test expects.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Computes what derive should print without running the program. It takes the first 16 bytes of
// ReferenceHmacSha512's result for master and message, and maps each byte into alphabet by its
// remainder modulo 63.
std::string ReferencePassword(const std::string &master, const std::string &message) {
  // The alphabet has exactly 63 characters, so with the terminating NUL its size is 64, and a
  // remainder modulo 63 never reaches the NUL.
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890=";
  const auto mac = ReferenceHmacSha512(master, message);
  std::string password;
  for (size_t i = 0; i < 16; ++i)
    password.push_back(alphabet[mac[i] % 63]);
  return password;
}

TEST(CliDerive, ReadsTheMasterPasswordAsTheFirstLineOfInput) {
  const struct {
    const char *name;
    std::string input, master;
  } cases[] = {
      {"LF ends the line", "master\nsecond line\n", "master"},
      {"CR LF ends the line", "master\r\n", "master"},
      {"no line end", "master", "master"},
      {"a lone CR is kept", "master\r", "master\r"},
      {"blanks are kept", " master \n", " master "},
      {"CR inside is kept", "mas\rter\n", "mas\rter"},
      {"non-ASCII", "p\xc3\xa4ss \xf0\x9f\x94\x91\n", "p\xc3\xa4ss \xf0\x9f\x94\x91"},
      // An editor's UTF-8 byte-order mark is not part of the password; only a leading one.
      {"leading byte-order mark", "\xef\xbb\xbfmaster\n", "master"},
      {"second byte-order mark", "\xef\xbb\xbf\xef\xbb\xbfm\n", "\xef\xbb\xbfm"},
      {"byte-order mark inside", "ma\xef\xbb\xbfster\n", "ma\xef\xbb\xbfster"},
  };
  // Every case uses the same URL and login, so only the master password, as the program reads the
  // first line, changes the expected output.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli({"derive", "https://example.com", "alice"}, c.input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ReferencePassword(c.master, "https://example.comalice") + "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(CliDerive, AgreesWithTheWindowForUtf8Arguments) {
  // The URL argument is passed as raw UTF-8 bytes, and the reference is made from those same
  // bytes.
  const CliRun run = RunCli(
      {"derive", "https://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.example"}, "master\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            ReferencePassword("master",
                              "https://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.example") +
                "\n");
  // With no login, the message is the URL alone. This known answer does not rest on
  // ReferencePassword, so ReferencePassword and the program cannot agree on a wrong value
  // unnoticed. The input here has no line end.
  EXPECT_EQ(RunCli({"derive", "https://example.com"}, "master").out, "A58NLjudZTzwek7i\n");
}

TEST(CliDerive, RefusesWhatGenerateRefusesInTheSameOrder) {
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string input, message;
  } cases[] = {
      {"all empty", {"derive", ""}, "", "quillgate-cli: Please enter a master password!\n"},
      {"empty first line",
       {"derive", "https://x"},
       "\nsecond\n",
       "quillgate-cli: Please enter a master password!\n"},
      {"empty URL", {"derive", "", "bob"}, "m\n", "quillgate-cli: Please enter an URL!\n"},
      // The window's words, and what a URL needs: a terminal shows no example.
      {"bare host",
       {"derive", "example.com"},
       "m\n",
       "quillgate-cli: Please enter a valid URL! A URL begins with a scheme, such as https://.\n"},
      // The window's box cannot hold a NUL, so the password could never be made there again.
      {"NUL in the master password",
       {"derive", ""},
       std::string("ma\0ster\n", 8),
       "quillgate-cli: the master password contains a NUL character.\n"},
  };
  // Each refusal exits 1, prints nothing on standard output and exactly its one line on standard
  // error. In "all empty" the master password is reported, so it is checked before the URL.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli(c.args, c.input);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
  // Anything holding "://" is a URL, however odd.
  EXPECT_EQ(RunCli({"derive", "a://"}, "a\n").out, "gBoj5a6CRcQtnDes\n");
}

TEST(CliDerive, RefusesInvalidUtf8) {
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string input, message;
  } cases[] = {
      {"URL", {"derive", "https://\xff"}, "m\n", "the URL is not valid UTF-8"},
      {"login", {"derive", "https://x", "\xc0\xaf"}, "m\n", "the login is not valid UTF-8"},
      {"master password",
       {"derive", "https://x"},
       "caf\xe9\n",
       "the master password is not valid UTF-8"},
  };
  // Invalid UTF-8 in any of the three inputs exits 2, unlike the exit code 1 for refused
  // well-formed input. Only a part of the message is checked.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli(c.args, c.input);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// Help and the version on the standard output; a mistake named (where there is one to name) in a
// line of its own, then the usage, on the standard error.
TEST(CliUsage, HelpVersionAndMistakes) {
  // Both help and usage mistakes print text beginning with this line.
  const std::string usage = "Usage: quillgate-cli derive [--counter N]";
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out, Err; // the beginning of each
  } rows[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"derive", "--help"}, 0, usage, ""},
      {{"derive", "https://x", "bob", "-h"}, 0, usage, ""},
      {{"rules", "--help"}, 0, usage, ""},
      {{"fingerprint", "--help"}, 0, usage, ""},
      {{"--version"}, 0, "quillgate-cli 1.5\n", ""},
      // After "--" and as the value of an option it is no request for help.
      {{"derive", "--", "--help"}, 1, "", "quillgate-cli: Please enter a valid URL!"},
      {{"derive", "--rules", "--help", "https://x"},
       1,
       "",
       "quillgate-cli: The site rules \"--help\""},
      {{}, 2, "", "Usage:"},
      {{"derive"}, 2, "", "Usage:"},
      {{"derive", "https://x", "bob", "extra"}, 2, "", "Usage:"},
      {{"rules", "a.example", "--help"}, 2, "", "Usage:"},
      {{"--help", "derive"}, 2, "", "Usage:"},
      {{"generate", "https://x"}, 2, "", "quillgate-cli: unknown command \"generate\".\nUsage:"},
      {{"--nope"}, 2, "", "quillgate-cli: unknown option \"--nope\".\nUsage:"},
      {{"derive", "--count", "2", "https://x"},
       2,
       "",
       "quillgate-cli: unknown option \"--count\" of derive.\nUsage:"},
  };
  for (const auto &row : rows) {
    // PrintToString puts the row's arguments into any failure message.
    SCOPED_TRACE(testing::PrintToString(row.Args));
    const CliRun run = RunCli(row.Args, "m\n");
    EXPECT_EQ(run.exitCode, row.ExitCode);
    // Only the beginning is compared: substr clips to the expected length, so an expected ""
    // matches any output. The emptiness check that follows is what makes an empty expectation mean
    // no output at all.
    EXPECT_EQ(run.out.substr(0, row.Out.size()), row.Out);
    EXPECT_EQ(run.out.empty(), row.Out.empty());
    EXPECT_EQ(run.err.substr(0, row.Err.size()), row.Err) << run.err;
    EXPECT_EQ(run.err.empty(), row.Err.empty());
  }
}

// The same symbols as the window's (the reference Argon2's known answers) and the strength
// sentence, for the master password read as "derive" reads it.
TEST(CliFingerprint, PrintsTheSymbolsThenTheStrengthSentence) {
  // The symbols line followed by the strength sentence; both lines are compared in full where a
  // case uses this text.
  const std::string horse = "7 2 15  brown key, black cross, white bolt\n"
                            "About 10^21 guesses. If one of your site passwords leaks, an "
                            "attacker with graphics cards (10^10 guesses a second) would need "
                            "about 32 centuries to find this master password.\n";
  const struct {
    const char *name;
    std::string input, out;
  } cases[] = {
      {"ascii", "correct horse battery staple\n", horse},
      {"CR LF and a byte-order mark",
       "\xEF\xBB\xBF"
       "correct horse battery staple\r\nrest",
       horse},
      {"cyrillic",
       "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C \xD0\xB4\xD0\xBB\xD1\x8F "
       "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB8",
       "1 3 0  orange triangle, red circle, green square\n"},
      {"the commonest password", "password\n",
       "9 1 13  grey cloud, orange triangle, lime arrow\nAbout 10^0 guesses. If one of your site "
       "passwords leaks, an attacker with graphics cards (10^10 guesses a second) would need "
       "about a split second to find this master password.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // fingerprint takes no argument and reads the master password from input.
    const CliRun run = RunCli({"fingerprint"}, c.input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    // Each run prints exactly two lines, even in a case whose expected text holds only the symbols
    // line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
  }
}

TEST(CliFingerprint, RefusesWhatDeriveRefuses) {
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err;
  } cases[] = {
      {"empty", {"fingerprint"}, "\n", 1, "quillgate-cli: Please enter a master password!\n"},
      {"no input", {"fingerprint"}, "", 1, "quillgate-cli: Please enter a master password!\n"},
      {"invalid UTF-8",
       {"fingerprint"},
       "caf\xe9\n",
       2,
       "quillgate-cli: the master password is not valid UTF-8.\n"},
      {"NUL",
       {"fingerprint"},
       std::string("a\0b\n", 4),
       1,
       "quillgate-cli: the master password contains a NUL character.\n"},
      {"an argument", {"fingerprint", "extra"}, "m\n", 2, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli(c.args, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    // An empty err marks a usage mistake, where only "Usage:" somewhere on standard error is
    // required.
    if (!c.err.empty())
      EXPECT_EQ(run.err, c.err);
    else
      EXPECT_NE(run.err.find("Usage:"), std::string::npos);
  }
}

// Used as the whole input by the tests below. Its line end ends the master password, which is
// therefore "correct horse battery staple".
const std::string Horse = "correct horse battery staple\n";

// The passwords that sites with rules and later versions get, through the command line's options.
TEST(CliDerive, GivesTheKnownAnswersOfRulesAndVersions) {
  const struct {
    std::vector<std::string> Args;
    std::string Input, Password;
  } rows[] = {
      {{"derive", "https://www.example.com", "alice"}, Horse, "NJcthVVN=9NPjtym"},
      {{"derive", "--counter", "1", "https://www.example.com", "alice"}, Horse, "NJcthVVN=9NPjtym"},
      {{"derive", "--counter", "2", "https://www.example.com", "alice"}, Horse, "lNGdGyHDIW6n94tk"},
      {{"derive", "https://www.example.com", "alice", "--counter", "3", "--no-rules"},
       Horse,
       "qZLlviwPRrsPCMm0"},
      {{"derive", "--known-rules", "https://www.bestbuy.com", "alice"},
       Horse,
       "?g45*@z>PZe\\gBFLhp(M"},
      {{"derive", "--rules",
        "minlength: 20; required: lower; required: upper; required: digit; required: special;",
        "https://www.bestbuy.com", "alice"},
       Horse,
       "?g45*@z>PZe\\gBFLhp(M"},
      {{"derive", "https://secure.chase.com", "alice@example.org", "--known-rules"},
       Horse,
       "/XuTIsK1+VIqZ7ZH"},
      {{"derive", "--counter", "2", "--known-rules", "https://www.dkb.de/banking", "\xC5\x82ukasz"},
       "\xC5\x81\xC3\xB3\x64\xC5\xBA-\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C\n",
       "a4q5ndTTx-ICl7p&"},
      {{"derive", "--known-rules", "https://allianz.com.br"}, Horse, "EZI}"},
      {{"derive", "--rules", "minlength: 4; maxlength: 4;", "--", "https://allianz.com.br", ""},
       Horse,
       "EZI}"},
      // The plain password meets these rules, so it stays.
      {{"derive", "--rules", "minlength: 6; maxlength: 16;", "https://www.example.com", "alice"},
       Horse,
       "NJcthVVN=9NPjtym"},
      {{"derive", "--known-rules", "https://bitly.com", "alice"}, Horse, "+\"^VJo9WTHlKI)k2"},
      // No rules are known for the site: the plain rules.
      {{"derive", "--known-rules", "--counter", "2", "https://www.example.com", "alice"},
       Horse,
       "lNGdGyHDIW6n94tk"},
  };
  // These rows show several rules. Options may come before or after the URL and login. --counter 1
  // gives the same password as no counter. --known-rules and the same rules written out with
  // --rules give one password. After "--", even an empty login is taken as an argument.
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Args));
    const CliRun run = RunCli(row.Args, row.Input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is one line, whose length the rules set; for example, "minlength: 4;
    // maxlength: 4;" gives four characters.
    EXPECT_EQ(run.out, row.Password + "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(CliDerive, RefusesRulesAndCountersThatCannotBeUsed) {
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Err; // a part of it
  } rows[] = {
      {{"derive", "--rules", "minlen: 8;", "https://x"}, 1, "\"minlen\" is not a property"},
      {{"derive", "--rules", "minlength: 9; maxlength: 8;", "https://x"}, 1, "cannot be used"},
      {{"derive", "--rules", "required: [\xff];", "https://x"}, 2, "not valid UTF-8"},
      {{"derive", "--counter", "0", "https://x"}, 2, "Usage:"},
      {{"derive", "--counter", "-1", "https://x"}, 2, "Usage:"},
      {{"derive", "--counter", "2x", "https://x"}, 2, "Usage:"},
      {{"derive", "--counter", "2147483648", "https://x"}, 2, "Usage:"},
      {{"derive", "https://x", "--counter"}, 2, "Usage:"},
      {{"derive", "https://x", "--rules"}, 2, "Usage:"},
      {{"derive", "--counter", "2", "--counter", "3", "https://x"}, 2, "Usage:"},
      {{"derive", "--no-rules", "--known-rules", "https://x"}, 2, "Usage:"},
      {{"derive", "--rules", "minlength: 8;", "--no-rules", "https://x"}, 2, "Usage:"},
      {{"derive", "--unknown", "https://x"}, 2, "Usage:"},
      {{"derive", "--counter", "2"}, 2, "Usage:"},
  };
  // Rules that name an unknown property, or whose limits contradict, exit 1; rules with invalid
  // UTF-8 exit 2. Usage mistakes also exit 2: counters of 0, -1, "2x" and 2147483648 (one more
  // than the largest 32-bit signed int), an option with no value, a repeated counter, two rule
  // options together, and a counter with no URL.
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Args));
    const CliRun run = RunCli(row.Args, Horse);
    EXPECT_EQ(run.exitCode, row.ExitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(row.Err), std::string::npos) << run.err;
  }
}

TEST(CliRules, PrintsTheKnownRuleAndItsDomain) {
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out, Err;
  } rows[] = {
      {{"rules", "secure.chase.com"},
       0,
       "minlength: 8; maxlength: 32; max-consecutive: 2; required: lower, upper; required: "
       "digit; required: [!#$%+/=@~];\nchase.com\n",
       ""},
      {{"rules", "WWW.BestBuy.com"},
       0,
       "minlength: 20; required: lower; required: upper; required: digit; required: special;\n"
       "bestbuy.com\n",
       ""},
      {{"rules", "www.example.com"},
       1,
       "",
       "quillgate-cli: no password rules are known for \"www.example.com\".\n"},
      {{"rules"}, 2, "", "Usage:"},
      {{"rules", "a.example", "b.example"}, 2, "", "Usage:"},
  };
  // The input is empty because rules reads no master password. A mixed-case host below a domain
  // still finds the rule, and the domain it was found under comes as a second line.
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Args));
    const CliRun run = RunCli(row.Args, "");
    EXPECT_EQ(run.exitCode, row.ExitCode);
    EXPECT_EQ(run.out, row.Out);
    EXPECT_EQ(run.err.substr(0, row.Err.size()), row.Err);
  }
}

// The command line and a data folder of the window's: what the window gives for a listed site.
class CliDataFolder : public TempFolderTest {
protected:
  // Lays out a data folder with each list beginning with a byte-order mark and using CR LF line
  // ends. The number before each ':' ties a login or record to the URL with that number.
  void SetUp() override {
    TempFolderTest::SetUp();
    // Derive sets XDG_DATA_HOME to folder, so this subfolder is where the program looks.
    data = folder / "Korvane Quillgate";
    std::filesystem::create_directory(data);
    const std::string mark = "\xEF\xBB\xBF";
    WriteFile(data / "urls.db", mark + "1:https://www.example.com\r\n2:https://www.bestbuy.com\r\n"
                                       "3:https://reused.example\r\n4:https://broken.example\r\n");
    // URL 1 has two logins, "alice" and "Bob".
    WriteFile(data / "logins.db", mark + "1:alice\r\n1:Bob\r\n3:alice\r\n");
    // A config.ini of the version before typed lines, which the window's opening would mark.
    WriteFile(data / "config.ini", "[Window]\r\nTop=100\r\nLeft=100\r\n");
    // Record 1 gives alice version 3 and Bob version 2. Record 2 gives a rule with no login.
    // Record 3 names a URL other than index 3's. Record 4 holds a rule that cannot be used.
    WriteFile(data / "records.db",
              mark + "1:{\"url\":\"https://www.example.com\",\"login\":\"alice\",\"version\":3}\r\n"
                     "1:{\"url\":\"https://www.example.com\",\"login\":\"Bob\",\"version\":2}\r\n"
                     "2:{\"url\":\"https://www.bestbuy.com\",\"rules\":\"minlength: 20; required: "
                     "lower; required: upper; required: digit; required: special;\",\"from\":"
                     "\"bestbuy.com\"}\r\n"
                     // Left by a deleted site whose index another site took.
                     "3:{\"url\":\"https://gone.example\",\"login\":\"alice\",\"version\":2}\r\n"
                     "4:{\"url\":\"https://broken.example\",\"rules\":\"minlength: eight;\"}\r\n");
    // A temporary that a cut-short save left: the window's opening removes it.
    WriteFile(data / ".urls.db.quillgate-tmp.0123abcd", "1:https://half.example\r\n");
  }
  // Each run reads Horse as its input and sees only this test's folder as its data home.
  CliRun Derive(std::vector<std::string> args) {
    args.insert(args.begin(), "derive");
    return RunCli(args, Horse, nullptr, {{"XDG_DATA_HOME", folder.string()}});
  }
  // A snapshot of every entry in the data folder, from name to contents, with a subfolder shown as
  // "(folder)". It lets a test show that a run changed nothing.
  std::map<std::string, std::string> DataBytes() const {
    std::map<std::string, std::string> bytes;
    for (const auto &entry : std::filesystem::directory_iterator(data))
      bytes[entry.path().filename().string()] =
          entry.is_directory() ? "(folder)" : ReadFile(entry.path());
    return bytes;
  }

  std::filesystem::path data;
};

TEST_F(CliDataFolder, GivesTheRecordedRuleAndVersionOfTheSiteAndLoginExactly) {
  // Taken before any run and compared after all of them.
  const auto before = DataBytes();
  const std::string plainBob =
      ReferencePassword("correct horse battery staple", "https://www.example.combob");
  const struct {
    std::vector<std::string> Args;
    std::string Password; // empty: that of the same login at version 2 without rules
  } rows[] = {
      {{"https://www.example.com", "alice"}, "qZLlviwPRrsPCMm0"},
      {{"--no-rules", "https://www.example.com", "alice"}, "qZLlviwPRrsPCMm0"},
      {{"--counter", "1", "https://www.example.com", "alice"}, "NJcthVVN=9NPjtym"},
      {{"--counter", "2", "https://www.example.com", "alice"}, "lNGdGyHDIW6n94tk"},
      {{"https://www.bestbuy.com", "alice"}, "?g45*@z>PZe\\gBFLhp(M"},
      {{"--counter", "1", "https://www.bestbuy.com", "alice"}, "?g45*@z>PZe\\gBFLhp(M"},
      {{"--no-rules", "--counter", "1", "https://www.bestbuy.com", "alice"},
       ReferencePassword("correct horse battery staple", "https://www.bestbuy.comalice")},
      {{"https://www.example.com", "Bob"}, ""},
      {{"https://www.example.com", "bob"}, plainBob},
      {{"https://WWW.example.com", "alice"},
       ReferencePassword("correct horse battery staple", "https://WWW.example.comalice")},
      {{"https://reused.example", "alice"},
       ReferencePassword("correct horse battery staple", "https://reused.examplealice")},
  };
  // Bob's expected password comes from the program itself, with the recorded version given as
  // options; the check after the loop shows that it differs from the plain password.
  const std::string bobAt2 =
      Derive({"--counter", "2", "--no-rules", "https://www.example.com", "Bob"}).out;
  // 16 characters and a line end.
  EXPECT_EQ(bobAt2.size(), 17u);
  // A record matches only the exact URL and login, so "bob", "WWW" and index 3 (whose record names
  // another URL) get the plain password. An explicit --counter replaces the recorded version, and
  // the recorded rule stays unless --no-rules is given.
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Args));
    const CliRun run = Derive(row.Args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // An empty Password stands for bobAt2.
    EXPECT_EQ(run.out, row.Password.empty() ? bobAt2 : row.Password + "\n");
  }
  EXPECT_NE(bobAt2, plainBob + "\n");
  // Only read: not the window's mark of typed lines, nor the removal of a temporary.
  EXPECT_EQ(DataBytes(), before);
}

TEST_F(CliDataFolder, RefusesWhatItCannotReadOrUseUnlessTheOptionsSayAll) {
  // Turning records.db into a folder makes reading it fail while its name still exists.
  std::filesystem::remove(data / "records.db");
  std::filesystem::create_directory(data / "records.db");
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out, Err; // a part of Err
  } rows[] = {
      {{"https://www.example.com", "alice"}, 1, "", "records.db"},
      {{"--counter", "1", "https://www.example.com", "alice"}, 1, "", "--no-rules"},
      {{"--no-rules", "https://www.example.com", "alice"}, 1, "", "Is a directory"},
      {{"--no-rules", "--counter", "3", "https://www.example.com", "alice"},
       0,
       "qZLlviwPRrsPCMm0\n",
       ""},
      {{"--counter", "2", "--known-rules", "https://www.example.com", "alice"},
       0,
       "lNGdGyHDIW6n94tk\n",
       ""},
  };
  // Without options, the run fails and names records.db. With only --counter, the error points at
  // --no-rules; with only --no-rules, it gives the system's reason. Once the options give both the
  // counter and the rules, the runs succeed without the records.
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Args));
    const CliRun run = Derive(row.Args);
    EXPECT_EQ(run.exitCode, row.ExitCode);
    EXPECT_EQ(run.out, row.Out);
    EXPECT_NE(run.err.find(row.Err), std::string::npos) << run.err;
  }
  // A recorded rule that cannot be used is refused with its reason, before any password.
  std::filesystem::remove(data / "records.db");
  // Written with no byte-order mark and only the broken site's record.
  WriteFile(data / "records.db",
            "4:{\"url\":\"https://broken.example\",\"rules\":\"minlength: eight;\"}\r\n");
  // The run has no login, like the record.
  const CliRun broken = Derive({"https://broken.example"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_NE(broken.err.find("\"minlength: eight;\" cannot be used"), std::string::npos)
      << broken.err;
  // --no-rules ignores the recorded rule, so the run succeeds.
  EXPECT_EQ(Derive({"--no-rules", "https://broken.example"}).exitCode, 0);
}

// A password that could not be written is not refused input: a script must tell the two apart.
TEST(CliOutput, AFailedWriteToStandardOutputHasItsOwnExitCode) {
  // Each command here writes to standard output, help and version included.
  const std::vector<std::string> commands[] = {
      {"derive", "https://example.com"}, {"fingerprint"}, {"--version"}, {"--help"}};
  for (const auto &args : commands) {
    SCOPED_TRACE(args[0]);
    // Every write to /dev/full fails with "no space left on device". Exit code 3 sets this apart
    // from 1 for refused input and 2 for usage mistakes.
    const CliRun run = RunCli(args, "master\n", "/dev/full");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "quillgate-cli: cannot write to standard output.\n");
  }
}

// browser: the registration of the browser host with the browsers of a home of the test's own, in
// which Chromium and Firefox have run.
class CliBrowser : public TempFolderTest {
protected:
  // HOME, XDG_CONFIG_HOME and XDG_DATA_HOME all point into folder. The two folders made below are
  // what the program takes as browsers that ran, and it reports the others as not found.
  void SetUp() override {
    TempFolderTest::SetUp();
    folders = {{"HOME", (folder / "home").string()},
               {"XDG_CONFIG_HOME", (folder / "config").string()},
               {"XDG_DATA_HOME", (folder / "data").string()}};
    std::filesystem::create_directories(folder / "config" / "chromium");
    std::filesystem::create_directories(folder / "home" / ".mozilla");
    // The space in "bin dir" puts a space into every host path used here.
    std::filesystem::create_directories(folder / "bin dir");
    host = folder / "bin dir" / "quillgate-browser-host";
    // The host only has to exist at this path; the tests only read back the path the manifests
    // name.
    WriteFile(host, "#!/bin/sh\n");
  }
  // program lets a test run a copy of quillgate-cli kept in another folder. browser reads no
  // input.
  CliRun Browser(std::vector<std::string> args, const std::string &program = QUILLGATE_CLI) {
    args.insert(args.begin(), "browser");
    return RunCli(args, "", nullptr, folders, program);
  }
  std::filesystem::path ChromiumManifest() const {
    return folder / "config/chromium/NativeMessagingHosts/org.korvane.quillgate.json";
  }
  std::filesystem::path FirefoxManifest() const {
    return folder / "home/.mozilla/native-messaging-hosts/org.korvane.quillgate.json";
  }
  // The expected status: one line per browser in a fixed order, five lines in all.
  std::string Lines(const std::string &chromium, const std::string &firefox) const {
    return "Chromium: " + chromium + "\nGoogle Chrome: not found\nBrave: not found\n" +
           "Microsoft Edge: not found\nFirefox: " + firefox + "\n";
  }
  std::string Registered(const std::filesystem::path &manifest) const {
    return "registered (" + manifest.string() + ", host " + host.string() + ")";
  }
  std::string NotRegistered(const std::filesystem::path &manifest) const {
    return "not registered (" + manifest.string() + ")";
  }
  // The host path that a manifest names.
  std::string ManifestPath(const std::filesystem::path &manifest) const {
    // at throws if the manifest has no "path" key, which fails the test.
    return nlohmann::json::parse(ReadFile(manifest)).at("path").get<std::string>();
  }

  TFolders folders;
  std::filesystem::path host;
};

TEST_F(CliBrowser, InstallsShowsAndUninstallsTheHostForTheBrowsersThatRan) {
  const std::string before =
      Lines(NotRegistered(ChromiumManifest()), NotRegistered(FirefoxManifest()));
  CliRun run = Browser({"status"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, before);

  // A relative path with a detour, as typed in a shell: the browsers take absolute paths alone.
  const std::filesystem::path typed =
      std::filesystem::relative(folder, std::filesystem::current_path()) / "bin dir" / ".." /
      "bin dir" / "quillgate-browser-host";
  // The manifests must name host's absolute path with the detour resolved, as the two ManifestPath
  // checks show.
  run = Browser({"install", "--host", typed.string()});
  const std::string registered =
      Lines(Registered(ChromiumManifest()), Registered(FirefoxManifest()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, registered);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ManifestPath(ChromiumManifest()), host.string());
  EXPECT_EQ(ManifestPath(FirefoxManifest()), host.string());
  EXPECT_EQ(Browser({"status"}).out, registered);

  // uninstall prints the status afterwards, which matches the status before install.
  run = Browser({"uninstall"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, before);
  EXPECT_FALSE(std::filesystem::exists(ChromiumManifest()));
  EXPECT_FALSE(std::filesystem::exists(FirefoxManifest()));
}

TEST_F(CliBrowser, InstallsTheHostBesideItselfOrRefusesWhenNoneIsThere) {
  // The installed layout: quillgate-cli and the host in one folder.
  const std::filesystem::path cli = folder / "bin dir" / "quillgate-cli";
  // The copy runs instead of the build tree's program, so with no --host it looks for the host in
  // the copy's own folder.
  std::filesystem::copy_file(QUILLGATE_CLI, cli);
  CliRun run = Browser({"install"}, cli.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Lines(Registered(ChromiumManifest()), Registered(FirefoxManifest())));
  EXPECT_EQ(ManifestPath(FirefoxManifest()), host.string());
  // Removed again so the failing rows start with no manifests.
  Browser({"uninstall"});

  // The build tree's quillgate-cli has no host beside it.
  const std::string beside =
      (std::filesystem::path(QUILLGATE_CLI).parent_path() / "quillgate-browser-host").string();
  const std::string missing = (folder / "nowhere" / "quillgate-browser-host").string();
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } rows[] = {
      {{"install"},
       "quillgate-cli: there is no browser host at \"" + beside +
           "\"; give its path with --host.\n"},
      {{"install", "--host", missing},
       "quillgate-cli: there is no browser host at \"" + missing +
           "\"; give its path with --host.\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Args));
    run = Browser(row.Args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.Err);
  }
  // A refused install writes no manifest.
  EXPECT_FALSE(std::filesystem::exists(ChromiumManifest()));
  EXPECT_FALSE(std::filesystem::exists(FirefoxManifest()));
}

TEST_F(CliBrowser, AFailureIsReportedWithItsPlaceAndReason) {
  // A file where Chromium's folder of manifests belongs: not even root can write into it.
  WriteFile(ChromiumManifest().parent_path(), "");
  // One failed browser is enough for exit 1, even though the other is registered.
  const CliRun run = Browser({"install", "--host", host.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // The first line names the manifest that failed; the system's reason follows it.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "quillgate-cli: Unable to write to " + ChromiumManifest().string() + ".");
  EXPECT_NE(run.err.find("Not a directory"), std::string::npos) << run.err;
  // Firefox was registered all the same.
  EXPECT_EQ(ManifestPath(FirefoxManifest()), host.string());
}

TEST_F(CliBrowser, HelpAndMistakes) {
  // The browser command's help is the program's whole usage, which begins with the derive line.
  const std::string usage = "Usage: quillgate-cli derive";
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out, Err; // the beginning of each
  } rows[] = {
      {{"--help"}, 0, usage, ""},
      {{"install", "--help"}, 0, usage, ""},
      {{"install", "--host", host.string(), "-h"}, 0, usage, ""},
      {{"status", "--help"}, 0, usage, ""},
      {{}, 2, "", "Usage:"},
      {{"status", "extra"}, 2, "", "Usage:"},
      {{"uninstall", "--host", host.string()}, 2, "", "Usage:"},
      {{"install", "--host"}, 2, "", "Usage:"},
      {{"install", "--host", host.string(), "--host", host.string()}, 2, "", "Usage:"},
      {{"register"}, 2, "", "quillgate-cli: unknown command \"register\" of browser.\nUsage:"},
      {{"install", "--host", "\xff"}, 2, "", "quillgate-cli: the host path is not valid UTF-8."},
  };
  // Help given after a complete --host value still wins. uninstall takes no --host, a repeated
  // --host is a mistake, and an invalid UTF-8 host path exits 2.
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Args));
    const CliRun run = Browser(row.Args);
    EXPECT_EQ(run.exitCode, row.ExitCode);
    EXPECT_EQ(run.out.substr(0, row.Out.size()), row.Out);
    EXPECT_EQ(run.out.empty(), row.Out.empty());
    EXPECT_EQ(run.err.substr(0, row.Err.size()), row.Err) << run.err;
    EXPECT_EQ(run.err.empty(), row.Err.empty());
  }
  // None of the rows, help included, registers anything.
  EXPECT_FALSE(std::filesystem::exists(ChromiumManifest()));
}

// Reads what the terminal shows, giving up after ten quiet seconds rather than hanging the run.
ssize_t ReadTerminal(int terminal, std::string &seen) {
  // Waits up to 10000 ms for output. A timeout or a poll error returns -1, which callers treat as
  // the end.
  pollfd ready{terminal, POLLIN, 0};
  if (poll(&ready, 1, 10000) != 1)
    return -1;
  char buffer[256];
  const ssize_t n = read(terminal, buffer, sizeof buffer);
  if (n > 0)
    seen.append(buffer, size_t(n));
  // Returns the byte count, 0 at end of file, or -1 when read fails.
  return n;
}

TEST(CliDerive, ReadsFromATerminalWithoutEcho) {
  int terminal = -1;
  // Made before forkpty for the same reason as in RunCli.
  TEnvironment environment(EmptyDataFolders());
  // forkpty gives the child a new pseudo-terminal as its standard input, output and error, so the
  // program sees a terminal and prompts. terminal is the other side, which the test reads and
  // writes.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char *argv[] = {const_cast<char *>(QUILLGATE_CLI), const_cast<char *>("derive"),
                    const_cast<char *>("https://example.com"), nullptr};
    execve(argv[0], argv, environment.Get());
    _exit(127);
  }
  std::string seen;
  // Waits for the prompt before typing, so the password is not sent while echo may still be on.
  while (seen.find("Master password: ") == std::string::npos)
    if (ReadTerminal(terminal, seen) <= 0) {
      kill(pid, SIGKILL);
      // FAIL returns from the test.
      FAIL() << "no prompt: " << seen;
    }
  // Seven bytes: "s3cret" and the line end a user would type.
  ASSERT_EQ(write(terminal, "s3cret\n", 7), 7);
  while (ReadTerminal(terminal, seen) > 0) // ends with EIO when the program exits
    ;
  kill(pid, SIGKILL); // in case it still waits
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  // Standard output is the terminal too, so the derived password shows up in seen.
  EXPECT_NE(seen.find(ReferencePassword("s3cret", "https://example.com")), std::string::npos)
      << seen;
  // Had echo stayed on, the terminal would have sent the typed "s3cret" back, and it would be in
  // seen.
  EXPECT_EQ(seen.find("s3cret"), std::string::npos) << "the password was echoed: " << seen;
}

} // namespace
