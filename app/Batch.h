#pragma once
// The program's command line: the help ("/?"), and the batch mode that logs on to one database
// and runs script files ("RUN_SCRIPT:"), stores files and imports exchange files ("LOAD_FILE:"),
// and exports domains and tasks ("SAVE_ID:", "SAVE_NAME:", "SAVE_COMPRESS:") without a window.
#include "foundation/CommandLine.h"

#include <QStringList>
#include <cstdio>

namespace kv {

// Exit codes of the batch mode.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;    // a step failed
constexpr int ExitBadArgs = 2;   // the arguments cannot be used

// The password arguments resolved: "PASS:-" reads one line of standard input, an empty "PASS:"
// takes the environment variable KV_PASSWORD (when set); other arguments are kept as they are.
QStringList ResolvePasswords(const QStringList &args, FILE *in = stdin);
// The arguments with every "PASS:" value dropped (what the program keeps once it has read them).
QStringList WithoutPasswords(const QStringList &args);
// Takes the "PASS:" values out of the process list: when argv holds one, the process's argument
// area is written over with the arguments without them as one text (the way a program sets its
// title, so /proc/<pid>/cmdline tells neither the password nor its length), and argv is pointed at
// a copy of the arguments with the values blanked, for whatever reads argv later.
void HidePasswordsInArgv(int &argc, char **&argv);

// The help text (keys in lower case).
QString CommandLineHelp();
// Any argument (after the program) exactly "/?".
bool IsHelpRequest(const QStringList &args);
// Any argument starts with "RUN_SCRIPT:", "LOAD_FILE:" or "SAVE_ID:".
bool IsBatchRequest(const QStringList &args);

// Runs the batch; args[0] is the program. Messages go to err, nothing to a window.
int RunBatch(const QStringList &args, FILE *err = stderr);

// The whole command line: help to out, batch, or the answer that there is nothing to run.
int RunCommandLine(const QStringList &args, FILE *out = stdout, FILE *err = stderr);
int RunCommandLine(const TCommandLine &line, FILE *out = stdout, FILE *err = stderr);

} // namespace kv
