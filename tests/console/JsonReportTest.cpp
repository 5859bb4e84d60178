// The JSON report from hand-made records, read back by Qt's JSON reader: GoogleTest's keys in
// its order at every level, the counts, a failure's text, the tests a stopped run left, a
// run at several densities and one that broke, and the strings as JSON must have them.

#include "platform/console/JsonReport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <string>
#include <vector>

namespace {

using namespace TextTestRunner;
using namespace TestFramework;
using namespace std::chrono_literals;

// A parse error is reported with the whole text but does not stop the test: the caller goes on
// with an empty object, so its later lookups fail too. Text whose top level is not an object also
// gives an empty one, without a parse error.
QJsonObject Read(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << text;
    return document.object();
}

// The keys of an object in the order the text wrote them (Qt's object sorts its own).
std::vector<std::string> KeysInOrder(const std::string& text, std::size_t from,
                                     const std::string& indent) {
    std::vector<std::string> keys;
    // A key counts only when its quote follows the newline and exactly this indent. With two
    // blanks, a key nested at six does not match, because a blank stands where the quote must be.
    // This relies on the report writing each key on its own line, indented two blanks per level.
    const std::string start = "\n" + indent + "\"";
    for (std::size_t at = text.find(start, from); at != std::string::npos;
         at = text.find(start, at + 1)) {
        const std::size_t begin = at + start.size();
        // The key ends at the next quote, so this reads only keys without escaped quotes.
        keys.push_back(text.substr(begin, text.find('"', begin) - begin));
        // The object's closing brace stands two blanks further out than its keys, so `indent` must
        // have at least two characters or `substr` throws. For the top level the remainder is
        // empty and the brace opens the line.
        const std::size_t close = text.find("\n" + indent.substr(2) + "}", at);
        const std::size_t next = text.find(start, at + 1);
        // A brace before the next match means that key belongs to a sibling object. Without this
        // stop, the keys of the second suite would be appended to those of the first.
        if (next == std::string::npos || (close != std::string::npos && close < next)) {
            break;
        }
    }
    return keys;
}

TOutcomeRecord Test(std::string classPath, std::string name, TOutcome outcome,
                    std::chrono::nanoseconds time, int density = 0) {
    // Problems and Output stay empty here; SampleRun adds them to the tests that need them.
    TOutcomeRecord test;
    test.ClassPath = std::move(classPath);
    test.Name = std::move(name);
    test.Outcome = outcome;
    test.Duration = time;
    test.Density = density;
    return test;
}

// Four tests in two classes, one for each outcome used here: passed, failed, error and not run.
// The tests below index suites and tests by this order, and their totals come from these
// durations, so a change here changes the numbers expected there.
TRunRecord SampleRun(int density = 0) {
    TRunRecord run;
    run.Density = density;
    run.RunName = "program";
    run.Tests.push_back(Test("TSample", "TestPasses", TOutcome::Passed, 2ms, density));
    TOutcomeRecord fails = Test("TSample", "TestFails", TOutcome::Failed, 15ms, density);
    // Two problems on one test keep the count of failed tests (1) apart from the count of messages
    // (2). The first has a file, a line and a message of two lines; the second has no file, which
    // the report must word differently.
    fails.Problems.push_back({TFailureKind::Failure, "ETestFailure", "one\ntwo", "s/a.cpp", 7});
    fails.Problems.push_back({TFailureKind::Failure, "ETestFailure", "again", "", 0});
    fails.Output = "printed \"this\"\n";
    run.Tests.push_back(fails);
    TOutcomeRecord raises = Test("Nested.TMore", "TestRaises", TOutcome::Error, 1500ms, density);
    raises.Problems.push_back({TFailureKind::Error, "std::runtime_error", "boom", "", 0});
    run.Tests.push_back(raises);
    run.Tests.push_back(Test("Nested.TMore", "TestLeft", TOutcome::NotRun, 0ms, density));
    return run;
}

// 1800000000 seconds after the Unix epoch is 20833 days and 8 hours, which is
// 2027-01-15T08:00:00Z, the timestamp expected below.
const auto Start = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));

TEST(JsonReport, HasGoogleTestsKeysInItsOrderAtEveryLevel) {
    const TRunRecord run = SampleRun();
    // The seed 42 is given so that "random_seed" appears among the keys; the next test leaves it
    // empty and expects the key to be absent.
    const std::string text = JsonReport({&run, 1}, {"program", Start, 42, false});
    // Called only for its check that the text parses; the order of keys has to be read from the
    // text itself.
    Read(text);
    EXPECT_EQ(KeysInOrder(text, 0, "  "),
              (std::vector<std::string>{"tests", "failures", "disabled", "errors", "random_seed",
                                        "timestamp", "time", "name", "testsuites"}));
    // Suite objects open at four blanks, so their keys stand at six. Starting at "testsuites"
    // finds the first suite, and its closing brace ends the list before the second.
    const std::size_t suite = text.find("\"testsuites\"");
    EXPECT_EQ(KeysInOrder(text, suite, "      "),
              (std::vector<std::string>{"name", "tests", "failures", "disabled", "errors",
                                        "timestamp", "time", "testsuite"}));
    // The closing quote in the pattern keeps it from matching "testsuites". The first test found
    // is TestPasses, so this list shows a passing test without "failures" or "output".
    const std::size_t test = text.find("\"testsuite\": [");
    EXPECT_EQ(
        KeysInOrder(text, test, "          "),
        (std::vector<std::string>{"name", "status", "result", "timestamp", "time", "classname"}));
    // KeysInOrder looks for the newline before a key, so the search has to start no later than the
    // newline that opens the "name" line. Starting at the name itself would leave "name" out of
    // the list.
    const std::size_t failed = text.rfind('\n', text.find("\"name\": \"TestFails\"")) - 1;
    EXPECT_EQ(KeysInOrder(text, failed, "          "),
              (std::vector<std::string>{"name", "status", "result", "timestamp", "time",
                                        "classname", "failures", "output"}));
}

TEST(JsonReport, CountsTimesFailuresAndTheTestsARunLeft) {
    const TRunRecord run = SampleRun();
    const QJsonObject report = Read(JsonReport({&run, 1}, {"program", Start, {}, false}));
    // The test that was left is counted as well, while the one that raised counts under errors and
    // not under failures.
    EXPECT_EQ(report["tests"].toInt(), 4);
    EXPECT_EQ(report["failures"].toInt(), 1); // failed tests, as GoogleTest counts them
    EXPECT_EQ(report["errors"].toInt(), 1);
    EXPECT_FALSE(report.contains("random_seed"));
    EXPECT_EQ(report["name"].toString(), "program");
    // 2 + 15 + 1500 + 0 ms make 1517 ms.
    EXPECT_EQ(report["time"].toString(), "1.517s");
    EXPECT_EQ(report["timestamp"].toString(), "2027-01-15T08:00:00Z");

    const QJsonArray suites = report["testsuites"].toArray();
    // Tests are grouped by class path, in the order in which the run holds them. The size is
    // asserted because the lines below index into the array.
    ASSERT_EQ(suites.size(), 2);
    const QJsonObject sample = suites[0].toObject();
    EXPECT_EQ(sample["name"].toString(), "TSample");
    EXPECT_EQ(sample["tests"].toInt(), 2);
    EXPECT_EQ(sample["failures"].toInt(), 1);
    // Only the suite's own tests are summed: 2 + 15 ms.
    EXPECT_EQ(sample["time"].toString(), "0.017s");
    const QJsonObject fails = sample["testsuite"].toArray()[1].toObject();
    EXPECT_EQ(fails["classname"].toString(), "TSample");
    EXPECT_EQ(fails["status"].toString(), "RUN");
    EXPECT_EQ(fails["result"].toString(), "COMPLETED");
    // Started after the 2 ms of the test before it: the same second.
    EXPECT_EQ(fails["timestamp"].toString(), "2027-01-15T08:00:00Z");
    const QJsonArray failures = fails["failures"].toArray();
    ASSERT_EQ(failures.size(), 2);
    // The text is the file and line, a newline, then the message with its own line break kept. A
    // problem with an empty file name gets "unknown file" without a line number.
    EXPECT_EQ(failures[0].toObject()["failure"].toString(), "s/a.cpp:7\none\ntwo");
    EXPECT_EQ(failures[1].toObject()["failure"].toString(), "unknown file\nagain");
    EXPECT_EQ(failures[0].toObject()["type"].toString(), "ETestFailure");
    EXPECT_EQ(fails["output"].toString(), "printed \"this\"\n");

    const QJsonArray more = suites[1].toObject()["testsuite"].toArray();
    const QJsonObject raises = more[0].toObject();
    // An error is listed under "failures" like a failed check; its type is what tells them apart
    // here.
    EXPECT_EQ(raises["failures"].toArray()[0].toObject()["type"].toString(), "std::runtime_error");
    // It starts 2 + 15 ms after Start, and the timestamp shows whole seconds only.
    EXPECT_EQ(raises["timestamp"].toString(), "2027-01-15T08:00:00Z");
    const QJsonObject left = more[1].toObject();
    EXPECT_EQ(left["status"].toString(), "NOTRUN");
    EXPECT_EQ(left["result"].toString(), "SKIPPED");
    // A test that did not run has no start time, so it carries the epoch and not the start of the
    // run.
    EXPECT_EQ(left["timestamp"].toString(), "1970-01-01T00:00:00Z");
    // The keys are left out altogether, not written as an empty list or string.
    EXPECT_FALSE(left.contains("failures"));
    EXPECT_FALSE(left.contains("output"));
}

// Each (density, test) its own entry, in a suite of its density; a density that broke
// before it named a test fails with its problem.
TEST(JsonReport, AtSeveralDensitiesEachPairIsAnEntryAndABrokenRunFails) {
    // The first two runs give four entries and one error each. The third has no tests, only a
    // Problem, and adds one entry that counts as an error: 4 + 4 + 1 = 9 tests and 1 + 1 + 1 = 3
    // errors.
    std::vector<TRunRecord> runs{SampleRun(96), SampleRun(144), TRunRecord{}};
    runs[2].Density = 192;
    runs[2].RunName = "program";
    runs[2].Problem = "The run at 192 dpi was killed by signal SIGKILL (Killed).";
    const QJsonObject report = Read(JsonReport(runs, {"program", Start, {}, true}));
    EXPECT_EQ(report["tests"].toInt(), 9);
    EXPECT_EQ(report["errors"].toInt(), 3);
    QStringList suites;
    for (const QJsonValue& suite : report["testsuites"].toArray()) {
        suites << suite.toObject()["name"].toString();
    }
    EXPECT_EQ(suites,
              (QStringList{"TSample at 96 dpi", "Nested.TMore at 96 dpi", "TSample at 144 dpi",
                           "Nested.TMore at 144 dpi", "program at 192 dpi"}));
    // Each sample run gives two suites, so index 2 is the first suite at 144 and index 4 is the
    // broken run. The density is added to the suite and test names but not to "classname".
    const QJsonObject first = report["testsuites"][2]["testsuite"][0].toObject();
    EXPECT_EQ(first["name"].toString(), "TestPasses at 144 dpi");
    EXPECT_EQ(first["density"].toInt(), 144);
    EXPECT_EQ(first["classname"].toString(), "TSample");
    const QJsonObject broken = report["testsuites"][4]["testsuite"][0].toObject();
    EXPECT_EQ(broken["name"].toString(), "the run at 192 dpi");
    EXPECT_EQ(broken["failures"][0]["type"].toString(), "child process");
    EXPECT_EQ(broken["failures"][0]["failure"].toString(),
              "unknown file\nThe run at 192 dpi was killed by signal SIGKILL (Killed).");
}

TEST(JsonReport, AnEmptyRunIsAWholeReport) {
    // A record with neither tests nor a Problem adds no suite, unlike the broken run above, and
    // the report must still parse.
    const TRunRecord run;
    const QJsonObject report = Read(JsonReport({&run, 1}, {"", Start, {}, false}));
    EXPECT_EQ(report["tests"].toInt(), 0);
    EXPECT_TRUE(report["testsuites"].toArray().isEmpty());
}

TEST(JsonReport, AListingHasGoogleTestsListShape) {
    const std::vector<TJsonListed> tests{
        {"TSample", "TestPasses", 0}, {"TSample", "TestFails", 0}, {"Nested.TMore", "TestOne", 0}};
    const std::string text = JsonListing("program", tests);
    const QJsonObject listing = Read(text);
    EXPECT_EQ(KeysInOrder(text, 0, "  "),
              (std::vector<std::string>{"tests", "name", "testsuites"}));
    EXPECT_EQ(listing["tests"].toInt(), 3);
    EXPECT_EQ(listing["testsuites"][0]["name"].toString(), "TSample");
    EXPECT_EQ(listing["testsuites"][0]["tests"].toInt(), 2);
    EXPECT_EQ(listing["testsuites"][1]["testsuite"][0]["name"].toString(), "TestOne");

    // One test at two densities becomes two suites, so index 1 is the one at 120 although the
    // class is the same.
    const std::vector<TJsonListed> pairs{{"TSample", "TestPasses", 96},
                                         {"TSample", "TestPasses", 120}};
    const QJsonObject byDensity = Read(JsonListing("program", pairs));
    EXPECT_EQ(byDensity["testsuites"][1]["name"].toString(), "TSample at 120 dpi");
    EXPECT_EQ(byDensity["testsuites"][1]["testsuite"][0]["name"].toString(),
              "TestPasses at 120 dpi");
    EXPECT_EQ(byDensity["testsuites"][1]["testsuite"][0]["density"].toInt(), 120);
}

TEST(JsonReport, StringsAreEscapedAsJsonRequiresAndStayUtf8) {
    // Each expected value includes its enclosing quotes. The control characters are built with an
    // explicit length of 4, since the literal would otherwise end at its leading NUL. 0x7F and '/'
    // pass unescaped. Invalid UTF-8 becomes one U+FFFD (EF BF BD) per bad byte, so the three bytes
    // of the surrogate give three.
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Broken UTF-8: a lone continuation, a cut sequence, an overlong form, a surrogate.
        {"a\x80z", "\"a\xEF\xBF\xBDz\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(JsonString(test.text), test.json) << test.text;
        // And a JSON reader takes it.
        EXPECT_TRUE(
            QJsonDocument::fromJson(QByteArray::fromStdString("[" + test.json + "]")).isArray())
            << test.json;
    }
}

TEST(JsonReport, TimesAreWholeMillisecondsInSecondsAsGoogleTestWritesThem) {
    // Fractions of a millisecond are cut off, not rounded: 1'999'999 ns is "0.001s" and 999'999 ns
    // is "0s". Trailing zeros go too, so 1500 ms is "1.5s" and a whole number of seconds has no
    // decimal point.
    const struct {
        std::chrono::nanoseconds time;
        const char* text;
    } cases[] = {{0ns, "0s"},         {999'999ns, "0s"},      {1ms, "0.001s"},
                 {15ms, "0.015s"},    {1500ms, "1.5s"},       {61'234ms, "61.234s"},
                 {10'000s, "10000s"}, {1'999'999ns, "0.001s"}};
    for (const auto& test : cases) {
        EXPECT_EQ(JsonSeconds(test.time), test.text) << test.time.count();
    }
}

} // namespace
