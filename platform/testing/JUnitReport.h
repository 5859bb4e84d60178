#pragma once

// A run's result as JUnit XML, the report format CI servers read: testsuites, one
// testsuite per suite of test cases, one testcase per test with its failures and errors.
// Written at the end of a run from the result's records, for any runner that wants a file.

#include "platform/testing/TestFramework.h"

#include <ostream>
#include <string>
#include <string_view>

namespace TestFramework {

// Writes the report of `result`; `runName` names the whole run (the root suite's name).
// Times are in seconds with three decimals: Jenkins checks reports against Maven
// Surefire's schema, which accepts no more.
void WriteJUnitReport(std::ostream& out, const TTestResult& result, std::string_view runName);
std::string JUnitReport(const TTestResult& result, std::string_view runName);

// Text made safe for XML 1.0 content and attribute values: markup characters escaped,
// line breaks kept as character references, other control characters and invalid UTF-8
// replaced by U+FFFD.
std::string EscapeXml(std::string_view text);

} // namespace TestFramework
