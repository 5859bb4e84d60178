// libFuzzer harness for the JUnit writer: for any run name, suite name, test name and
// failure message, the report is well-formed XML (Qt's reader finds no error) and gives
// back each text as documented: characters as they were, control characters other than
// tab and line breaks, U+FFFE, U+FFFF and each byte of invalid UTF-8 as U+FFFD.
//
// Input: NUL-separated fields: run name, suite name, test name, message.

#include "Require.h"
#include "platform/testing/JUnitReport.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace TestFramework;

std::string message;

class TFuzzed : public TTestCase {
public:
    void TestAny() { Fail(message); }
};

void InvokeAny(TTestCase& test) {
    static_cast<TFuzzed&>(test).TestAny();
}

// The documented reading, written apart from the writer: a strict UTF-8 decoder by
// ranges (RFC 3629, table 3-7 of Unicode).
std::string Expected(std::string_view text) {
    const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = [&](std::size_t k) {
            return static_cast<unsigned char>(text[i + k]);
        };
        const unsigned char lead = b(0);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            const bool allowed = lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r';
            out += allowed && lead != 0x7F ? std::string(1, static_cast<char>(lead)) : replacement;
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        bool valid = length > 0 && text.size() - i >= length && b(1) >= low && b(1) <= high;
        for (std::size_t k = 2; valid && k < length; ++k) {
            valid = b(k) >= 0x80 && b(k) <= 0xBF;
        }
        // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
        if (valid && length == 3 && lead == 0xEF && b(1) == 0xBF && b(2) >= 0xBE) {
            valid = false;
            length = 1;
        }
        if (!valid) {
            out += replacement;
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

struct TElement {
    std::map<std::string, std::string> Attributes;
    std::string Text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first three fields end at a NUL; the message is the rest, NULs and all.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 3) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        fields.emplace_back(input.substr(start, end - start));
        start = std::min(end + 1, input.size());
    }
    message = std::string(input.substr(start));
    const std::string& runName = fields[0];

    auto suite = std::make_shared<TTestSuite>(fields[1]);
    const TPublishedMethod method{fields[2], &InvokeAny, {"fuzz.cpp", 7}};
    const auto test = CreateTest<TFuzzed>(method);
    suite->AddTest(test);
    auto root = std::make_shared<TTestSuite>("root");
    root->AddTest(suite);
    TTestResult result;
    result.Run(*root);
    Require(result.FailureCount() == 1);

    const std::string xml = JUnitReport(result, runName);
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::map<std::string, TElement> elements;
    std::vector<std::string> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            open.push_back(reader.name().toString().toStdString());
            TElement& element = elements[open.back()];
            for (const auto& attribute : reader.attributes()) {
                element.Attributes[attribute.name().toString().toStdString()] =
                    attribute.value().toString().toStdString();
            }
        } else if (reader.isCharacters() && !open.empty()) {
            elements[open.back()].Text += reader.text().toString().toStdString();
        } else if (reader.isEndElement() && !open.empty()) {
            open.pop_back();
        }
    }
    Require(!reader.hasError());
    Require(elements["testsuites"].Attributes["name"] == Expected(runName));
    Require(elements["testsuite"].Attributes["name"] == Expected(suite->Name()));
    Require(elements["testcase"].Attributes["name"] == Expected(test->Name()));
    Require(elements["testcase"].Attributes["classname"] == Expected(suite->Name()));
    const TTestFailure& failure = result.Failures()[0];
    Require(elements["failure"].Attributes["message"] == Expected(failure.Message));
    Require(elements["failure"].Text ==
            Expected(failure.File + ':' + std::to_string(failure.Line) + '\n' + failure.Message));
    return 0;
}
