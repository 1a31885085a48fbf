#pragma once

namespace vexor::cli {

// What vexor-cli's exit status means, for every command; the README's exit-code table lists the
// same codes (tests/cli/cli_exit_codes_test.sh holds the two together). Scripts rely on them, so
// a code keeps its meaning once given.
enum ExitCode : int {
    kOk = 0,               // done
    kOutputFailed = 1,     // the output could not be written
    kSitesDiffer = 1,      // diff: the records differ
    kUsage = 2,            // usage error or invalid input; nothing was sent
    kNotFound = 3,         // device not found
    kCheckNetwork = 4,     // "Check network Failed!": the search or a request could not run
    kLoginFailed = 5,      // the recorder refused the user name or password
    kSettingsFailed = 6,   // "Network Settings Failed": the recorder refused the new settings
    kTimedOut = 7,         // the recorder did not answer the login or the settings
    kNotConfirmed = 8,     // accepted, but not seen with the new settings, or not alone at the address
    kNotAllVerified = 9,   // batch: some lines ended other than verified (skipped lines included)
    kDiffNotWritten = 10,  // diff: the comparison could not be written, so whether they differ is not known
    kNoBrowser = 11,       // open: the web address was printed, but no browser could be started on it
    // set and batch stopped by a signal, as a shell reports a program that the signal ended
    kStoppedByInterrupt = 130,  // SIGINT (Ctrl-C)
    kStoppedByTerminate = 143,  // SIGTERM
};

}  // namespace vexor::cli
