#include "platform/console/EventReader.h"

#include "platform/console/EventReport.h"
#include "platform/system/NumberText.h"

#include <optional>
#include <utility>
#include <vector>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

constexpr std::pair<TReferenceVerdict, std::string_view> VerdictWords[] = {
    {TReferenceVerdict::None, "none"},         {TReferenceVerdict::Matched, "matched"},
    {TReferenceVerdict::Differed, "differed"}, {TReferenceVerdict::Missing, "missing"},
    {TReferenceVerdict::Unusable, "unusable"}, {TReferenceVerdict::Recorded, "recorded"},
};

// A longer line is no report of ours; refusing it keeps the parent's memory bounded.
constexpr std::size_t MaxLineLength = 1 << 20;

} // namespace

std::string_view VerdictWord(TReferenceVerdict verdict) {
    for (const auto& [value, word] : VerdictWords) {
        if (value == verdict) {
            return word;
        }
    }
    return "none";
}

TReferenceVerdict VerdictOfWord(std::string_view word) {
    for (const auto& [value, known] : VerdictWords) {
        if (known == word) {
            return value;
        }
    }
    return TReferenceVerdict::None;
}

namespace {

std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return fields;
}

// A count or a time: a number of no sign.
template <class T> std::optional<T> Number(std::string_view text) {
    const std::optional<T> value = sys::NumberFrom<T>(text);
    return value && *value >= 0 ? value : std::nullopt;
}

// A name in the pictures folder, or none (empty): never a path that leads elsewhere.
bool FileName(std::string_view name) {
    return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
           name != "." && name != "..";
}

} // namespace

bool TEventReader::Fail(const std::string& what) {
    if (problem_.empty()) {
        problem_ = "line " + std::to_string(lineNumber_) + ": " + what;
    }
    return false;
}

bool TEventReader::Feed(std::string_view bytes) {
    while (!Malformed() && !bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(bytes);
            if (partial_.size() > MaxLineLength) {
                ++lineNumber_;
                Fail("a line longer than " + std::to_string(MaxLineLength) + " bytes");
            }
            break;
        }
        partial_.append(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        ++lineNumber_;
        if (partial_.size() > MaxLineLength) {
            Fail("a line longer than " + std::to_string(MaxLineLength) + " bytes");
            break;
        }
        Line(partial_);
        if (!Malformed() && OnLine) {
            OnLine(partial_);
        }
        partial_.clear();
    }
    return !Malformed();
}

void TEventReader::Finish() {
    if (!Malformed() && !partial_.empty()) {
        ++lineNumber_;
        Fail("the last line is cut off");
    }
}

void TEventReader::Line(std::string_view line) {
    if (done_) {
        Fail(std::string("more after \"") + (listed_ ? "listed" : "done") + "\"");
        return;
    }
    if (lineNumber_ == 1) {
        if (line != EventsHeader) {
            Fail("not the header \"" + std::string(EventsHeader) + "\"");
        }
        return;
    }
    const std::vector<std::string_view> raw = Split(line);
    std::vector<std::string> fields;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        std::optional<std::string> field = UnescapeEventField(raw[i]);
        if (!field) {
            Fail("a broken escape in field " + std::to_string(i + 1));
            return;
        }
        fields.push_back(std::move(*field));
    }
    const std::string_view kind = raw[0];
    const auto expect = [&](std::size_t count) {
        return fields.size() == count ||
               Fail("\"" + std::string(kind) + "\" needs " + std::to_string(count) +
                    " fields, not " + std::to_string(fields.size()));
    };
    if (!root_) {
        if (kind != "root") {
            Fail("\"root\" expected, not \"" + std::string(kind) + "\"");
        } else if (expect(1)) {
            result_.RunName = fields[0];
            root_ = true;
        }
        return;
    }
    if (kind == "plan") {
        if (planned_) {
            Fail("\"plan\" after the first test started");
        } else if (expect(2)) {
            TOutcomeRecord& test = result_.Tests.emplace_back();
            test.ClassPath = fields[0];
            test.Name = fields[1];
            test.Density = result_.Density;
        }
        return;
    }
    if (kind == "listed") {
        if (planned_) {
            Fail("\"listed\" after the first test started");
        } else if (expect(0)) {
            done_ = listed_ = true;
        }
        return;
    }
    planned_ = true;
    if (kind == "start") {
        if (!expect(1)) {
            return;
        }
        if (running_ >= 0) {
            Fail("\"start\" while a test is running");
        } else if (ended_ >= result_.Tests.size()) {
            Fail("\"start\" of " + fields[0] + " after every planned test ended");
        } else if (result_.Tests[ended_].Name != fields[0]) {
            Fail("\"start\" of " + fields[0] + ", not of the next planned test " +
                 result_.Tests[ended_].Name);
        } else {
            running_ = static_cast<std::ptrdiff_t>(ended_);
            pictureOf_ = -1;
        }
    } else if (kind == "failure" || kind == "error") {
        if (!expect(4)) {
            return;
        }
        const std::optional<std::uint32_t> place = Number<std::uint32_t>(fields[2]);
        if (running_ < 0) {
            Fail("\"" + std::string(kind) + "\" while no test is running");
        } else if (!place) {
            Fail("\"" + fields[2] + "\" is not a line number");
        } else {
            result_.Tests[static_cast<std::size_t>(running_)].Problems.push_back(
                {kind == "failure" ? TFailureKind::Failure : TFailureKind::Error, fields[0],
                 fields[3], fields[1], *place});
        }
    } else if (kind == "end") {
        if (!expect(1)) {
            return;
        }
        const std::optional<std::int64_t> nanoseconds = Number<std::int64_t>(fields[0]);
        if (running_ < 0) {
            Fail("\"end\" while no test is running");
        } else if (!nanoseconds) {
            Fail("\"" + fields[0] + "\" is not a duration in nanoseconds");
        } else {
            TOutcomeRecord& test = result_.Tests[static_cast<std::size_t>(running_)];
            test.Duration = std::chrono::nanoseconds(*nanoseconds);
            test.Outcome = TOutcome::Passed;
            for (const TProblem& problem : test.Problems) {
                if (problem.Kind == TFailureKind::Error) {
                    test.Outcome = TOutcome::Error;
                    break;
                }
                test.Outcome = TOutcome::Failed;
            }
            running_ = -1;
            ++ended_;
        }
    } else if (kind == "stopped") {
        // The planned tests that never started stay NotRun.
        if (!expect(0)) {
            return;
        }
        if (running_ >= 0) {
            Fail("\"stopped\" while a test is running");
        } else {
            done_ = true;
        }
    } else if (kind == "picture") {
        if (!expect(4)) {
            return;
        }
        const std::ptrdiff_t test =
            running_ >= 0 ? running_ : static_cast<std::ptrdiff_t>(ended_) - 1;
        if (test < 0) {
            Fail("\"picture\" before any test started");
        } else if (fields[1].empty() && (!fields[2].empty() || !fields[3].empty())) {
            Fail("\"picture\" names an overlay or a diff but no picture");
        } else if (!FileName(fields[1]) || !FileName(fields[2]) || !FileName(fields[3])) {
            Fail("\"picture\" names a file outside its folder");
        } else {
            TPictureRecord& picture =
                result_.Tests[static_cast<std::size_t>(test)].Pictures.emplace_back();
            picture.Form = fields[0];
            picture.PictureFile = fields[1];
            picture.OverlayFile = fields[2];
            picture.DiffFile = fields[3];
            pictureOf_ = test;
        }
    } else if (kind == "warning" || kind == "reference") {
        if (!expect(kind == "warning" ? 1 : 2)) {
            return;
        }
        const std::ptrdiff_t test =
            running_ >= 0 ? running_ : static_cast<std::ptrdiff_t>(ended_) - 1;
        const TReferenceVerdict verdict =
            kind == "reference" ? VerdictOfWord(fields[0]) : TReferenceVerdict::None;
        if (pictureOf_ < 0 || pictureOf_ != test) {
            Fail("\"" + std::string(kind) + "\" with no picture of its test before it");
        } else if (kind == "warning") {
            result_.Tests[static_cast<std::size_t>(test)].Pictures.back().Warnings.push_back(
                fields[0]);
        } else if (verdict == TReferenceVerdict::None) {
            Fail("\"" + fields[0] + "\" is no reference's verdict");
        } else {
            TPictureRecord& picture = result_.Tests[static_cast<std::size_t>(test)].Pictures.back();
            picture.Reference = fields[1];
            picture.Verdict = verdict;
        }
    } else if (kind == "output") {
        // What the test that ended last wrote, captured: after its "end".
        if (!expect(1)) {
            return;
        }
        if (running_ >= 0 || ended_ == 0) {
            Fail("\"output\" with no ended test before it");
        } else {
            result_.Tests[ended_ - 1].Output = fields[0];
        }
    } else if (kind == "done") {
        if (!expect(0)) {
            return;
        }
        if (running_ >= 0 || ended_ != result_.Tests.size()) {
            Fail("\"done\" with " + std::to_string(result_.Tests.size() - ended_) +
                 " planned tests not ended");
        } else {
            done_ = true;
        }
    } else {
        Fail("unknown event \"" + std::string(kind) + "\"");
    }
}

} // namespace TextTestRunner
