#include "platform/runner/run/DensityStream.h"

#include "platform/console/EventReport.h"
#include "platform/system/NumberText.h"

#include <algorithm>

namespace GUITestRunner {

namespace {

// A child's line is at most a megabyte (its reader's limit), plus the density before it.
constexpr std::size_t MaxLineLength = (1 << 20) + 64;

// The sentences about picture lines passed over that are kept: a stream full of them
// must not fill the memory.
constexpr std::size_t MaxPictureProblems = 100;

// The kinds of a child's line that its reader checks; others are a newer program's news.
constexpr std::string_view KnownChildKinds[] = {"root",    "plan",    "start",    "failure",
                                                "error",   "end",     "done",     "listed",
                                                "picture", "warning", "reference"};

// A name in the pictures folder, never a path that leads elsewhere.
bool FileName(std::string_view name) {
    return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
           name != "." && name != "..";
}

std::string_view FieldBefore(std::string_view& line) {
    const std::size_t tab = line.find('\t');
    const std::string_view field = line.substr(0, tab);
    line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
    return field;
}

} // namespace

TDensityStream::TDensityStream(std::vector<int> densities, IDensityListener& listener,
                               std::size_t asked)
    : densities_(std::move(densities))
    , listener_(listener)
    , results_(densities_.size())
    , asked_(asked)
    , running_(densities_.size(), -1)
    , pictured_(densities_.size(), -1) {
    for (std::size_t d = 0; d < densities_.size(); ++d) {
        results_[d].Density = densities_[d];
        auto reader = std::make_unique<TextTestRunner::TEventReader>(results_[d]);
        reader->OnLine = [this, d](std::string_view line) {
            const std::string_view kind = line.substr(0, line.find('\t'));
            TextTestRunner::TEventReader& self = *readers_[d];
            if (kind == "start") {
                running_[d] = self.Running();
                pictured_[d] = -1;
                const auto index = static_cast<std::size_t>(running_[d]);
                listener_.TestStarted(static_cast<int>(d), index, results_[d].Tests[index]);
            } else if (kind == "end" && running_[d] >= 0) {
                const auto index = static_cast<std::size_t>(running_[d]);
                listener_.TestEnded(static_cast<int>(d), index, results_[d].Tests[index]);
            } else if (kind == "picture") {
                pictured_[d] = running_[d];
            }
        };
        readers_.push_back(std::move(reader));
    }
}

TDensityStream::~TDensityStream() = default;

bool TDensityStream::Fail(const std::string& what) {
    if (problem_.empty()) {
        problem_ = "line " + std::to_string(lineNumber_) + ": " + what;
    }
    return false;
}

bool TDensityStream::Feed(std::string_view bytes) {
    while (!Malformed() && !bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        partial_.append(bytes.substr(0, end));
        if (partial_.size() > MaxLineLength) {
            ++lineNumber_;
            return Fail("a line longer than " + std::to_string(MaxLineLength) + " bytes");
        }
        if (end == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(end + 1);
        ++lineNumber_;
        Line(partial_);
        partial_.clear();
    }
    return !Malformed();
}

void TDensityStream::Finish() {
    if (Malformed()) {
        return;
    }
    if (!partial_.empty()) {
        ++lineNumber_;
        Fail("the last line is cut off");
    } else if (!done_) {
        Fail(lineNumber_ == 0 ? std::string("nothing was written") : "it ends before \"done\"");
    }
}

std::ptrdiff_t TDensityStream::DensityIndex(std::string_view field) const {
    const std::optional<int> density = sys::NumberFrom<int>(field);
    const auto at =
        density ? std::find(densities_.begin(), densities_.end(), *density) : densities_.end();
    return at == densities_.end() ? -1 : at - densities_.begin();
}

void TDensityStream::Line(std::string_view line) {
    if (lineNumber_ == 1) {
        if (line != TextTestRunner::DensityEventsHeader) {
            Fail("not the header \"" + std::string(TextTestRunner::DensityEventsHeader) + "\"");
        }
        return;
    }
    if (done_) {
        Fail("more after \"done\"");
        return;
    }
    const std::string_view kind = FieldBefore(line);
    if (kind == "done") {
        done_ = true;
        return;
    }
    if (kind != "density" && kind != "problem") {
        return; // a kind of line this window does not use
    }
    const std::string_view field = FieldBefore(line);
    const std::ptrdiff_t density = DensityIndex(field);
    if (density < 0) {
        Fail("\"" + std::string(field) + "\" is not one of the densities asked for");
        return;
    }
    const auto d = static_cast<std::size_t>(density);
    if (kind == "density") {
        DensityLine(d, line);
        return;
    }
    std::optional<std::string> sentence = TextTestRunner::UnescapeEventField(line);
    if (!sentence || sentence->empty()) {
        Fail("a \"problem\" without its sentence");
        return;
    }
    Broke(d, std::move(*sentence));
}

void TDensityStream::DensityLine(std::size_t density, std::string_view line) {
    TextTestRunner::TEventReader& reader = *readers_[density];
    if (reader.Malformed() || !results_[density].Problem.empty()) {
        return; // that density already broke; its problem has been told
    }
    const std::string_view kind = line.substr(0, line.find('\t'));
    const bool header = line == TextTestRunner::EventsHeader;
    if (!header && std::find(std::begin(KnownChildKinds), std::end(KnownChildKinds), kind) ==
                       std::end(KnownChildKinds)) {
        return;
    }
    if (kind == "plan" && results_[density].Tests.size() >= asked_) {
        Broke(density, "The run at " + std::to_string(densities_[density]) +
                           " ppi planned more than the " + std::to_string(asked_) + " test" +
                           (asked_ == 1 ? "" : "s") + " asked for.");
        return;
    }
    if (kind == "picture" || kind == "warning" || kind == "reference") {
        if (const std::string fault = PictureFault(density, kind, line); !fault.empty()) {
            if (++pictureProblemCount_ > MaxPictureProblems) {
                return;
            }
            pictureProblems_.push_back(
                "A picture line of the run at " + std::to_string(densities_[density]) +
                " ppi was passed over: line " + std::to_string(lineNumber_) + ": " + fault + ".");
            return;
        }
    }
    std::string whole(line);
    whole += '\n';
    if (!reader.Feed(whole)) {
        // The console program checks its children's lines before it passes them on, so
        // this is its own stream gone wrong; the other densities stand.
        Broke(density, "The report of the run at " + std::to_string(densities_[density]) +
                           " ppi is malformed: " + reader.Problem() + ".");
    }
}

std::string TDensityStream::PictureFault(std::size_t density, std::string_view kind,
                                         std::string_view line) const {
    FieldBefore(line); // the kind
    std::vector<std::string> fields;
    while (true) {
        const bool last = line.find('\t') == std::string_view::npos;
        std::optional<std::string> field = TextTestRunner::UnescapeEventField(FieldBefore(line));
        if (!field) {
            return "a broken escape in field " + std::to_string(fields.size() + 2);
        }
        fields.push_back(std::move(*field));
        if (last) {
            break;
        }
    }
    const std::size_t wanted = kind == "picture" ? 4 : kind == "warning" ? 1 : 2;
    if (fields.size() != wanted) {
        return "\"" + std::string(kind) + "\" needs " + std::to_string(wanted) + " fields, not " +
               std::to_string(fields.size());
    }
    const std::ptrdiff_t test = running_[density];
    if (kind == "picture") {
        if (test < 0) {
            return "\"picture\" before any test started";
        }
        // No picture at all is a form whose picture could not be written (a full disk): its
        // warnings still follow, as the console program's reader takes them.
        if (fields[1].empty() && (!fields[2].empty() || !fields[3].empty())) {
            return "\"picture\" names an overlay or a diff but no picture";
        }
        if (!FileName(fields[1]) || !FileName(fields[2]) || !FileName(fields[3])) {
            return "\"picture\" names a file outside its folder";
        }
        return {};
    }
    if (test < 0 || pictured_[density] != test) {
        return "\"" + std::string(kind) + "\" with no picture of its test before it";
    }
    if (kind == "reference" &&
        TextTestRunner::VerdictOfWord(fields[0]) == TestFramework::TReferenceVerdict::None) {
        return "\"" + fields[0] + "\" is no reference's verdict";
    }
    return {};
}

void TDensityStream::Broke(std::size_t density, std::string sentence) {
    TRunRecord& result = results_[density];
    if (!result.Problem.empty()) {
        return;
    }
    result.Problem = std::move(sentence);
    TestFramework::ConcludeBrokenRun(result, readers_[density]->Running());
    listener_.DensityBroke(static_cast<int>(density), result);
}

} // namespace GUITestRunner
