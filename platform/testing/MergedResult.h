#pragma once

// One result from a run and a later re-run of some of its tests: every test's latest
// record, in the order of the first run, so a report shows what a runner's tree shows.

#include "platform/testing/TestFramework.h"

#include <memory>

namespace TestFramework {

// Each test's record (with its failures and errors, times and suites) from `later` when it
// ran there, else from `earlier`; tests only in `later` come last. Stopped when either
// was. The listeners are not carried over.
std::unique_ptr<TTestResult> MergedResult(const TTestResult& earlier, const TTestResult& later);

// The same merge, but `later` itself where the merge would be a copy of it: nothing
// earlier, and each test recorded once. A window merges after every run, and copying
// 100,000 records costs more than the run's own bookkeeping. `eachTestOnce` is the
// caller's word that no test can have run twice (a plan in which each test is once), which
// spares searching the records for one.
std::shared_ptr<const TTestResult> SharedMergedResult(const TTestResult& earlier,
                                                      std::shared_ptr<const TTestResult> later,
                                                      bool eachTestOnce = false);

} // namespace TestFramework
