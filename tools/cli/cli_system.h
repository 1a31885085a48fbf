#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// What the command line needs of the system beyond the platform layer: its standard streams, its
// console and the files it writes. One source per system (cli_system_<system>.cpp).
namespace vexor::cli {

// A closed standard stream would lend its number to the next file or socket opened, and the
// output would go into that. Something that fails every write takes its place instead, which
// the output check then reports.
void KeepStandardStreamsOpen();

// Where standard output or standard error is a console, it shows UTF-8 text as such (a
// recorder's name in any script), whatever code page the console has; std::cerr writes to it
// so from then on. Lines end in "\n" alone on every system.
void PrepareConsoleOutput();

// Writes to standard output through the C library's buffer, or straight to the console that it
// is (see PrepareConsoleOutput). False with errno set when it fails.
bool PutStandardOutput(const char* text, std::size_t count);

// Opens a file for writing from the start (UTF-8 path) that programs this one starts do not
// inherit. Null with errno set when it cannot.
std::FILE* OpenOutputFile(const std::string& path);

// Writes all of `text` to standard output unbuffered; 0, or the errno of the write that failed.
int WriteStandardOutput(std::string_view text);

// A write to a pipe whose reader went away fails with EPIPE instead of ending the program
// without a word.
void IgnoreBrokenPipeSignal();

// Whether standard output is a pipe whose reader went away, seen without writing: a watch piped
// into `head -1` ends even when nothing happens on the LAN. A file or a console never goes.
bool StandardOutputReaderGone();

}  // namespace vexor::cli
