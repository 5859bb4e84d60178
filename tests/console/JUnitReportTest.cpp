// The JUnit report read back as a CI server reads it: structure, counts, names, times with
// three decimals, failures and errors with message, type and place, and text that would
// break the XML if it were not escaped.

#include "platform/testing/JUnitReport.h"
#include "tests/console/SampleTests.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <string>

namespace {

using namespace TestFramework;

struct TElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::string path; // names of the enclosing elements, "testsuites/testsuite/..."
};

// Every element in document order; fails the test when the XML is not well-formed.
std::vector<TElement> ReadXml(const std::string& xml) {
    std::vector<TElement> elements;
    std::vector<std::size_t> open;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            TElement element;
            element.name = reader.name().toString().toStdString();
            for (const auto& attribute : reader.attributes()) {
                element.attributes[attribute.name().toString().toStdString()] =
                    attribute.value().toString().toStdString();
            }
            element.path =
                open.empty() ? element.name : elements[open.back()].path + '/' + element.name;
            open.push_back(elements.size());
            elements.push_back(element);
        } else if (reader.isCharacters() && !open.empty()) {
            elements[open.back()].text += reader.text().toString().toStdString();
        } else if (reader.isEndElement()) {
            open.pop_back();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml;
    return elements;
}

const TElement* Find(const std::vector<TElement>& elements, const std::string& name,
                     const std::string& attribute, const std::string& value) {
    for (const TElement& element : elements) {
        const auto found = element.attributes.find(attribute);
        if (element.name == name && found != element.attributes.end() && found->second == value) {
            return &element;
        }
    }
    return nullptr;
}

class JUnitReport : public ::testing::Test {
protected:
    void SetUp() override {
        tree = sampletests::Tree();
        tree->Run(result);
        elements = ReadXml(TestFramework::JUnitReport(result, "program"));
    }
    ITestPtr tree;
    TTestResult result;
    std::vector<TElement> elements;
};

TEST_F(JUnitReport, SuitesCasesAndCounts) {
    ASSERT_FALSE(elements.empty());
    const TElement& root = elements.front();
    EXPECT_EQ(root.name, "testsuites");
    EXPECT_EQ(root.attributes.at("name"), "program");
    EXPECT_EQ(root.attributes.at("tests"), "6");
    EXPECT_EQ(root.attributes.at("failures"), "1");
    EXPECT_EQ(root.attributes.at("errors"), "1");

    const TElement* sample = Find(elements, "testsuite", "name", "TSample");
    const TElement* more = Find(elements, "testsuite", "name", "Nested.TMore");
    ASSERT_TRUE(sample && more);
    EXPECT_EQ(sample->attributes.at("tests"), "4");
    EXPECT_EQ(sample->attributes.at("failures"), "1");
    EXPECT_EQ(sample->attributes.at("errors"), "1");
    EXPECT_EQ(more->attributes.at("tests"), "2");
    EXPECT_EQ(more->attributes.at("failures"), "0");

    int cases = 0;
    for (const TElement& element : elements) {
        if (element.name == "testcase") {
            ++cases;
            EXPECT_EQ(element.path, "testsuites/testsuite/testcase");
        }
    }
    EXPECT_EQ(cases, 6);
    const TElement* two = Find(elements, "testcase", "name", "TestTwo");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->attributes.at("classname"), "Nested.TMore");
}

TEST_F(JUnitReport, TimesAreSecondsWithThreeDecimals) {
    const QRegularExpression threeDecimals("^[0-9]+\\.[0-9]{3}$");
    for (const TElement& element : elements) {
        if (element.attributes.count("time")) {
            EXPECT_TRUE(threeDecimals.match(QString::fromStdString(element.attributes.at("time")))
                            .hasMatch())
                << element.name << " time=" << element.attributes.at("time");
        }
    }
    // The sleeping test's time is its own: at least the 20 ms it slept.
    const TElement* sleeps = Find(elements, "testcase", "name", "TestSleeps");
    ASSERT_TRUE(sleeps);
    EXPECT_GE(std::stod(sleeps->attributes.at("time")), 0.020);
}

TEST_F(JUnitReport, FailureAndErrorCarryMessageTypeAndPlace) {
    const TElement* failure = nullptr;
    const TElement* error = nullptr;
    for (const TElement& element : elements) {
        failure = element.name == "failure" ? &element : failure;
        error = element.name == "error" ? &element : error;
    }
    ASSERT_TRUE(failure && error);
    EXPECT_EQ(failure->attributes.at("type"), "TestFramework::ETestFailure");
    // Markup and quotes come back as they were; the control character and the broken
    // UTF-8 sequence as U+FFFD; the line break is kept.
    EXPECT_EQ(failure->attributes.at("message"),
              "a<b & \"c\" 'd'\nline\xEF\xBF\xBD \xEF\xBF\xBD end");
    EXPECT_NE(
        failure->text.find("tests/console/SampleTests.h:" + std::to_string(sampletests::failLine)),
        std::string::npos)
        << failure->text;

    EXPECT_EQ(error->attributes.at("type"), "std::runtime_error");
    EXPECT_EQ(error->attributes.at("message"), "boom");
    // The exception knows no place; the test's registration does.
    EXPECT_NE(error->text.find("tests/console/SampleTests.h:"), std::string::npos) << error->text;
}

// The report is one listener among others: it writes itself once, when the run ends, the
// same report the result gives, named after the test the run started with.
TEST(JUnitReporter, WritesTheWholeReportOnceWhenTheRunEnds) {
    const ITestPtr tree = sampletests::Tree();
    TTestResult result;
    std::vector<std::string> written;
    TJUnitReporter reporter([&](std::string_view xml) { written.emplace_back(xml); });
    result.AddListener(&reporter);
    struct TProbe : ITestListener {
        const std::vector<std::string>* written = nullptr;
        std::size_t writtenAtLastTest = 99;
        void EndTest(const ITest&) override { writtenAtLastTest = written->size(); }
    } probe;
    probe.written = &written;
    result.AddListener(&probe);
    result.Run(*tree);
    EXPECT_EQ(probe.writtenAtLastTest, 0u);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], TestFramework::JUnitReport(result, "program"));
}

// A suite whose only problem is a failure has no error, and the reverse (a reader that
// mixes the two counts reports the wrong kind of problem).
TEST(JUnitReportCounts, FailuresAndErrorsAreCountedApartPerSuite) {
    struct TOneFailure : TTestCase {
        void TestFails() { Check(false, "no"); }
        void TestPasses() {}
        PUBLISHED_TESTS(TOneFailure, TTestCase, TestFails, TestPasses)
    };
    struct TOneError : TTestCase {
        void TestRaises() { throw std::runtime_error("boom"); }
        PUBLISHED_TESTS(TOneError, TTestCase, TestRaises)
    };
    auto root = std::make_shared<TTestSuite>("program");
    root->AddTest(TestSuiteOf<TOneFailure>());
    root->AddTest(TestSuiteOf<TOneError>());
    TTestResult result;
    result.Run(*root);
    const std::vector<TElement> elements = ReadXml(TestFramework::JUnitReport(result, "program"));
    const TElement* failing = Find(elements, "testsuite", "name", "TOneFailure");
    const TElement* raising = Find(elements, "testsuite", "name", "TOneError");
    ASSERT_TRUE(failing && raising);
    EXPECT_EQ(failing->attributes.at("failures"), "1");
    EXPECT_EQ(failing->attributes.at("errors"), "0");
    EXPECT_EQ(raising->attributes.at("failures"), "0");
    EXPECT_EQ(raising->attributes.at("errors"), "1");
}

// What a reader gets back of each kind of text: characters as they were, everything XML
// cannot hold as U+FFFD, one per byte that starts no valid sequence.
TEST(JUnitReportText, ReadersGetTheTextBackOrOneReplacementPerBadByte) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        std::string text;
        std::string read;
    };
    const Case cases[] = {
        {"plain <&>\"' text", "plain <&>\"' text"},
        {"lines\nand\ttab\r", "lines\nand\ttab\r"},
        {"Ünïcödé 名前 😀", "Ünïcödé 名前 😀"},
        {"overlong \xE0\x80\xAF slash", "overlong " + r + r + r + " slash"}, // a 3-byte '/'
        {"overlong \xC0\xAF", "overlong " + r + r},
        {"surrogate \xED\xA0\x80", "surrogate " + r + r + r},
        {"cut \xE2\x82", "cut " + r + r},
        {"nonchar \xEF\xBF\xBE", "nonchar " + r + r + r},
        {std::string("nul\0esc\x1b", 8), "nul" + r + "esc" + r},
    };
    for (const Case& c : cases) {
        TTestResult result;
        struct TSays : TTestCase {
            std::string message;
            void TestSays() { Fail(message); }
            PUBLISHED_TESTS(TSays, TTestCase, TestSays)
        };
        const auto test = CreateTest<TSays>("TestSays");
        test->message = c.text;
        result.Run(*test);
        const std::vector<TElement> elements = ReadXml(TestFramework::JUnitReport(result, c.text));
        ASSERT_EQ(elements.size(), 4u) << c.read; // testsuites, testsuite, testcase, failure
        EXPECT_EQ(elements[0].attributes.at("name"), c.read);
        EXPECT_EQ(elements[3].attributes.at("message"), c.read);
        const std::string& text = elements[3].text; // the place, a line break, the message
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.read);
    }
}

TEST(JUnitReportEmpty, AnEmptyRunIsAValidReport) {
    TTestResult result;
    const std::vector<TElement> elements = ReadXml(TestFramework::JUnitReport(result, "x"));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].attributes.at("tests"), "0");
}

} // namespace
