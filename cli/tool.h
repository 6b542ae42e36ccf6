#pragma once
// The command-line front end over the file jobs.

// Exit status: 0 no failure, 1 failures or a stopped batch, 2 usage error or refused password.
enum ExitStatus { EXIT_DONE = 0, EXIT_FAILURES = 1, EXIT_USAGE = 2 };

int RunTool(int argc, char** argv);
