#include "platform/console/DensityMatrix.h"

#include "platform/console/ShownOutput.h"
#include "platform/console/TerminalText.h"
#include "platform/console/TextPrinter.h"

#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <unordered_map>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

constexpr std::string_view Indent = "      ";

// Fills up to the width, on the left when `right` is set. Text that is already wider is returned
// whole, never cut.
std::string Padded(std::string text, std::size_t width, bool right = false) {
    const std::size_t fill = width > text.size() ? width - text.size() : 0;
    return right ? std::string(fill, ' ') + text : text + std::string(fill, ' ');
}

// Whether a test of the broken run holds the error of its break (it was running then).
bool NamesItsBreak(const TRunRecord& result) {
    for (const TOutcomeRecord& test : result.Tests) {
        for (const TProblem& problem : test.Problems) {
            if (problem.ExceptionClass == BrokenRunErrorClass) {
                return true;
            }
        }
    }
    return false;
}

std::string Heading(int density) {
    return std::to_string(density) + " dpi";
}

struct TTally {
    int Tests = 0;
    int Passed = 0;
    int Failures = 0;
    int Errors = 0;
    int NotRun = 0;
    std::chrono::nanoseconds Time{};

    void Add(const TRunRecord& result) {
        NotRun += result.Count(TOutcome::NotRun);
        Tests += static_cast<int>(result.Tests.size());
        Passed += result.Count(TOutcome::Passed);
        Failures += result.FailureCount();
        // A run that broke where no test was running still counts as one error.
        Errors += result.ErrorCount() + (!result.Problem.empty() && !NamesItsBreak(result) ? 1 : 0);
        Time += result.TotalDuration();
    }
    bool Ok() const { return Failures + Errors == 0; }
    std::string Line(const std::string& tests, bool colour) const {
        return SummaryLine(Ok(), tests, Passed, Failures, Errors, Time, NotRun, colour);
    }
};

// Rows: every test any density ran or planned. A test new to the rows goes right after the one
// before it at its density, so that shards, each running some of the tests in declaration
// order, together give the declaration order back; with `order` (test paths), they follow it.
// `cells` gets each density's tests by path.
std::vector<std::string>
MatrixRows(const std::vector<TRunRecord>& results, const std::vector<std::string>& order,
           std::vector<std::map<std::string, const TOutcomeRecord*>>& cells) {
    // A list with an index of its places keeps this linear in the tests, however many.
    std::list<std::string> ordered;
    std::unordered_map<std::string, std::list<std::string>::iterator> place;
    cells.assign(results.size(), {});
    for (std::size_t d = 0; d < results.size(); ++d) {
        auto after = ordered.begin();
        for (const TOutcomeRecord& test : results[d].Tests) {
            const std::string path = TerminalText(test.Path());
            cells[d].emplace(path, &test);
            const auto found = place.find(path);
            if (found != place.end()) {
                after = std::next(found->second);
            } else {
                const auto inserted = ordered.insert(after, path);
                place.emplace(path, inserted);
                after = std::next(inserted);
            }
        }
    }
    std::vector<std::string> rows(ordered.begin(), ordered.end());
    if (!order.empty()) {
        std::map<std::string, std::size_t> rank;
        for (std::size_t i = 0; i < order.size(); ++i) {
            rank.emplace(TerminalText(order[i]), i);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](const std::string& a, const std::string& b) {
            const auto first = rank.find(a), second = rank.find(b);
            return (first == rank.end() ? order.size() : first->second) <
                   (second == rank.end() ? order.size() : second->second);
        });
    }
    return rows;
}

// The line, without the blanks at its end.
void PrintTrimmed(std::ostream& out, std::string line) {
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    out << line << '\n';
}

void PrintMatrix(std::ostream& out, const std::vector<TRunRecord>& results,
                 const std::vector<std::string>& order) {
    std::vector<std::map<std::string, const TOutcomeRecord*>> cells;
    const std::vector<std::string> rows = MatrixRows(results, order, cells);
    const auto cell = [&](std::size_t d, const std::string& path) {
        const auto found = cells[d].find(path);
        if (found == cells[d].end() || found->second->Outcome == TOutcome::NotRun) {
            return std::string(WordsOf(TOutcome::NotRun).Word);
        }
        const TOutcomeRecord& test = *found->second;
        // A test a broken run never reached has no time of its own.
        const bool timed = test.Duration.count() > 0 || test.Outcome != TOutcome::Error;
        return Padded(std::string(WordsOf(test.Outcome).Word), 6) +
               (timed ? MillisecondsText(test.Duration) : "");
    };
    std::size_t nameWidth = 4;
    for (const std::string& row : rows) {
        nameWidth = std::max(nameWidth, row.size());
    }
    std::vector<std::size_t> widths;
    std::string line = Padded("Test", nameWidth);
    for (std::size_t d = 0; d < results.size(); ++d) {
        std::size_t width = Heading(results[d].Density).size();
        for (const std::string& row : rows) {
            width = std::max(width, cell(d, row).size());
        }
        widths.push_back(width);
        line += "  " + Padded(Heading(results[d].Density), width);
    }
    PrintTrimmed(out, line);
    for (const std::string& row : rows) {
        line = Padded(row, nameWidth);
        for (std::size_t d = 0; d < results.size(); ++d) {
            line += "  " + Padded(cell(d, row), widths[d]);
        }
        PrintTrimmed(out, line);
    }
}

// FAIL and ERROR red, WARN and notes dim, as a run at one density prints them.
void PrintProblems(std::ostream& out, const std::vector<TRunRecord>& results, bool colour) {
    for (const TRunRecord& result : results) {
        if (!result.Problem.empty() && !NamesItsBreak(result)) {
            out << Tinted("ERROR", TTint::Bad, colour) << " the run at " << Heading(result.Density)
                << '\n'
                << Indent << TerminalText(result.Problem) << '\n';
        }
        for (const TOutcomeRecord& test : result.Tests) {
            // The layout warnings come before their test's failures, as a run at one density
            // prints them before its test's outcome.
            for (const TPictureRecord& picture : test.Pictures) {
                for (const std::string& warning : picture.Warnings) {
                    out << Tinted("WARN", TTint::Dim, colour) << "  " << TerminalText(test.Path())
                        << " at " << Heading(result.Density) << ": " << TerminalText(warning)
                        << '\n';
                }
            }
            if (test.Problems.empty()) {
                continue;
            }
            const std::string_view word = WordsOf(test.Outcome).Word;
            out << Tinted(word, TTint::Bad, colour)
                << std::string(word.size() < 6 ? 6 - word.size() : 1, ' ')
                << TerminalText(test.Path()) << " at " << Heading(result.Density) << " ("
                << MillisecondsText(test.Duration) << ")\n";
            for (const TProblem& problem : test.Problems) {
                out << ProblemText(problem.ExceptionClass, problem.Message, problem.File,
                                   problem.Line);
            }
            out << ShownOutput(test.Output);
        }
        // What the child said on its standard error, when its run broke: it may say why.
        // Otherwise it is Qt's chatter and the modal closer's notes, which a matrix of
        // outcomes can do without.
        if (!result.Errors.empty() && !result.Problem.empty()) {
            out << Tinted("NOTE", TTint::Dim, colour) << "  standard error of the run at "
                << Heading(result.Density) << ":\n";
            std::size_t start = 0;
            while (start < result.Errors.size()) {
                const std::size_t end = result.Errors.find('\n', start);
                out << Indent
                    << TerminalText(
                           std::string_view(result.Errors)
                               .substr(start, end == std::string::npos ? end : end - start))
                    << '\n';
                start = end == std::string::npos ? result.Errors.size() : end + 1;
            }
        }
    }
}

} // namespace

void PrintDensityMatrix(std::ostream& out, const std::vector<TRunRecord>& results, bool brief,
                        const std::vector<std::string>& order, bool colour) {
    if (!brief) {
        PrintMatrix(out, results, order);
        out << '\n';
    }
    PrintProblems(out, results, colour);
    std::size_t headingWidth = 0;
    for (const TRunRecord& result : results) {
        headingWidth = std::max(headingWidth, Heading(result.Density).size());
    }
    TTally total;
    for (const TRunRecord& result : results) {
        TTally tally;
        tally.Add(result);
        total.Add(result);
        out << Padded(Heading(result.Density) + ":", headingWidth + 1, true) << ' '
            << tally.Line(Plural(tally.Tests, "test", "tests"), colour) << '\n';
    }
    out << "Total: "
        << total.Line(Plural(total.Tests, "test", "tests") + " at " +
                          Plural(static_cast<int>(results.size()), "density", "densities"),
                      colour)
        << '\n';
    out.flush();
}

} // namespace TextTestRunner
