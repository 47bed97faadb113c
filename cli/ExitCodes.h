#pragma once
// Exit codes of rx47-cli (listed in its --help and in the README).

enum TExitCode : int {
    kExitOk = 0,     // done; also a run ended with Ctrl+C after a clean disconnect
    kExitFailed = 1, // the operation failed: a conversion, a file, the link to the logger
    // What the user asked for is wrong, found before the run starts: the command line (unknown
    // command or option, bad value), a file it names that cannot serve (password file, TLS
    // authority, the folder of --out), a metrics port that cannot be listened on. Trying again
    // does not help: the service unit does not restart on it.
    kExitUsage = 2,
    kExitNoDevice = 3, // no interface cable to connect to, or its device cannot be opened
};
