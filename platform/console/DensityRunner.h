#pragma once

// A run at several densities (--densities): the program starts itself once per density
// with --density=N and the same choice of tests, at most --jobs at once, reads each
// child's event report, and prints the matrix and writes one JUnit report at the end.
// Sharding splits the (density, test) pairs; --list lists them.

#include "platform/console/ChildProcess.h"
#include "platform/console/CommandLine.h"

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TextTestRunner {

// The arguments a child gets before its own --events and --density=N: those of
// `arguments` that choose tests, without the options only the parent acts on.
std::vector<std::string> ChildArguments(std::span<const std::string_view> arguments);
// The parent's environment for a child: `environment` ("NAME=value") without the
// variables the parent answers for (the report, the shard and its status file).
std::vector<std::string> ChildEnvironment(std::span<const char* const> environment);

// Runs the options' densities with `program` (this program's own executable) as the
// child; `arguments` are the parent's own, after the program name. With `entry`, the
// program's own entry, each child is a fork that calls it rather than a new start of
// `program` (ChildProcess.h). Returns the exit code: 0 every test passed at every density,
// 1 otherwise, 2 bad usage. When SIGINT, SIGTERM or SIGHUP ends the run it does not return:
// once every child has ended and been reaped, the private folder is removed and `out` and
// `err` are flushed, the process ends by that signal, at its default action, so that its
// caller sees the death by the signal. Private folders that killed runs left behind are
// removed as a run starts (PrivateFolder.h).
// `check`, when given, checks what else the options name (the picture folders) as each child
// would, before any child starts; it raises sys::Exception with one sentence, which is bad
// usage with nothing written.
int RunAtDensities(const TOptions& options, std::span<const std::string_view> arguments,
                   const std::string& program, std::ostream& out, std::ostream& err,
                   TChildEntry entry = nullptr, const std::function<void()>& check = {});

} // namespace TextTestRunner
