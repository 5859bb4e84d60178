/*
 * Turns a run's records, one per pixel density, into a single HTML page held in a string. The
 * writer appends each section to one body string, while a picture table gives every distinct PNG a
 * CSS class and collects the matching rules. The page head needs those rules, so the sections are
 * built first and the head is put in front of them afterwards. Text from the records and the title
 * is escaped as it is written, and picture bytes go in as base64. A separate function renames a
 * finished page by finding the same fixed title text that the writer puts there.
 */
#include "platform/report/HtmlReport.h"

#include "platform/system/NumberText.h"
#include "platform/testing/JUnitReport.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace report {

namespace {

// Every text colour keeps at least 4.5:1 against its background. A table or a row of pictures
// wider than the window scrolls in its own box, so a narrow window never scrolls the page
// sideways; a long word breaks only where it would overflow.
constexpr const char* Style = R"(
body{font:14px/1.4 sans-serif;margin:16px;color:#1b1b1b;background:#fff;overflow-wrap:break-word}
h1{font-size:20px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #ccc}
h3{font-size:15px;margin:18px 0 6px}
table{border-collapse:collapse}td,th{border:1px solid #d4d4d4;padding:3px 8px;text-align:left;vertical-align:top}
th{background:#f2f2f2}.matrix td.cell{white-space:nowrap}
.cell svg{width:14px;height:14px;vertical-align:-2px;margin-right:4px}
.pass{color:#1e7b34}.fail{color:#b3261e}.error{color:#a45a00}.notrun{color:#6b6b6b}
.time{color:#555;font-size:12px;margin-left:6px}
.summary li{margin:2px 0}.broken svg{width:14px;height:14px;vertical-align:-2px;margin-right:4px}
.wide{overflow-x:auto;max-width:100%}
.shots{display:flex;flex-wrap:wrap;gap:14px;align-items:flex-start}
figure{margin:0}figcaption{font-size:12px;color:#444}
.pic{background-size:100% 100%;background-repeat:no-repeat;border:1px solid #999;image-rendering:auto}
.over{display:none}
.toggle:checked~.views .over{display:block}.toggle:checked~.views .plain{display:none}
label.switch{cursor:pointer;border:1px solid #888;border-radius:4px;padding:1px 8px;background:#f4f4f4;font-size:13px}
.toggle{margin-right:6px}
.legend span{margin-right:16px;font-size:12px;white-space:nowrap}
.legend svg{width:24px;height:10px;margin-right:4px}
.warn{color:#8a4b00}.refbad{color:#b3261e}.refok{color:#1e7b34}.refmissing{color:#6b6b6b}
.none{color:#666;font-style:italic}
)";

// The outcome shapes of the runner window, drawn in SVG: a green disc with a tick, a red
// square with a cross, an orange triangle with a bar, a grey ring.
constexpr const char* PassShape =
    R"(<svg viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="7" fill="#2e9d43"/><path d="M4.5 8.2l2.3 2.3 4.7-5" stroke="#fff" stroke-width="2" fill="none"/></svg>)";
constexpr const char* FailShape =
    R"(<svg viewBox="0 0 16 16" aria-hidden="true"><rect x="1.5" y="1.5" width="13" height="13" fill="#d32f2f"/><path d="M5 5l6 6M11 5l-6 6" stroke="#fff" stroke-width="2"/></svg>)";
constexpr const char* ErrorShape =
    R"(<svg viewBox="0 0 16 16" aria-hidden="true"><path d="M8 1.5l7 13H1z" fill="#ef8a00"/><path d="M8 6v4.5M8 12v1.3" stroke="#fff" stroke-width="1.8"/></svg>)";
constexpr const char* NotRunShape =
    R"(<svg viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="5.5" fill="none" stroke="#9a9a9a" stroke-width="2.2"/></svg>)";

using TestFramework::TOutcome;
using TestFramework::TOutcomeRecord;
using TestFramework::TPictureRecord;
using TestFramework::TProblem;
using TestFramework::TReferenceVerdict;
using TestFramework::TRunRecord;

// What one matrix cell needs to show an outcome. Class and Word are views, so the text behind them
// must outlive the look.
struct TOutcomeLook {
    std::string_view Class;
    std::string_view Word;
    const char* Shape;
};

// The words come from the test framework and the shape from a local table, so the order of Shapes
// has to follow the numeric values of TOutcome: adding or reordering an outcome means changing the
// table too. A value past the table's end is drawn with the shape at index 3, the grey ring.
TOutcomeLook LookOf(TOutcome outcome) {
    static constexpr const char* Shapes[] = {PassShape, FailShape, ErrorShape, NotRunShape};
    const TestFramework::TOutcomeWords& words = TestFramework::WordsOf(outcome);
    const auto index = static_cast<std::size_t>(outcome);
    return {words.Class, words.Word, Shapes[index < std::size(Shapes) ? index : 3]};
}

// The floating-point duration keeps the fraction that a cast to whole milliseconds would drop:
// 1,500,000 ns gives 1.5.
double MillisecondsOf(std::chrono::nanoseconds time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

std::string Milliseconds(double ms) {
    return sys::FixedText(ms, 3) + " ms";
}

// Each distinct picture is written once, as a CSS class with the picture as its
// background; the same picture at several places (the form often looks the same in
// several tests) then costs its bytes once.
class TPictureTable {
public:
    // The class name of `png`, which must outlive the table (the report's own pictures do);
    // empty for no picture.
    std::string ClassOf(const std::string& png) {
        // An empty class name is the sign for "no picture": Div writes a placeholder for it, and
        // no CSS rule is made.
        if (png.empty()) {
            return {};
        }
        // The size is read before the insertion, so the first picture becomes p0 and the next
        // distinct one p1. Entries are not removed, so a number is not given out twice. When the
        // bytes are already known, try_emplace leaves the entry alone and the name just built is
        // dropped.
        const auto [it, added] = classes_.try_emplace(png, "p" + std::to_string(classes_.size()));
        if (added) {
            // Only a new picture adds a rule, which is what keeps its bytes in the page once. The
            // url() needs no quotes because the base64 alphabet has no quote, bracket or space.
            css_ += "." + it->second + "{background-image:url(data:image/png;base64," +
                    Base64(png) + ")}\n";
        }
        return it->second;
    }
    // Complete only once every section that calls ClassOf has been written.
    const std::string& Css() const { return css_; }

private:
    // Keyed by the pictures' own bytes, not copies: a report of several densities would
    // otherwise hold each picture twice.
    std::map<std::string_view, std::string> classes_;
    // The rules in the order the classes were numbered, ready to go inside the page's style
    // element.
    std::string css_;
};

// Names one heading of the Forms section. The defaulted comparison orders by TestPath and then
// Form, which the map in Forms needs; the same form name under two tests makes two keys.
struct TFormKey {
    std::string TestPath;
    std::string Form;
    auto operator<=>(const TFormKey&) const = default;
};

// A picture as the report shows it: the test that took it beside it.
struct TShot {
    int Density = 0;
    // Points into the path list that Forms holds, so a shot is valid only while that list lives
    // and does not grow.
    const std::string* TestPath = nullptr;
    // Points into the caller's run records; the picture is not copied.
    const TPictureRecord* Picture = nullptr;
};

// Builds one page. The body and the picture table only grow, so a writer serves for a single call
// of Page: a second call would append every section again.
class TWriter {
public:
    // Keeps only the span; the records must stay alive and unchanged while the page is written,
    // since the picture table is keyed by views of their PNG bytes.
    explicit TWriter(std::span<const TRunRecord> densities)
        : densities_(densities) {}

    std::string Page(std::string_view title) {
        // These calls set the order of the sections on the page. They must all come before the
        // head is put together, because Forms is what fills the picture table whose CSS goes
        // there.
        Summary();
        Matrix();
        Failures();
        Forms();
        std::string page;
        // Only a capacity hint: 4096 bytes on top of the two large parts for the fixed markup, the
        // style and the title. A longer page still grows as needed.
        page.reserve(body_.size() + pictures_.Css().size() + 4096);
        page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
        // Retitled searches for "Test report: " directly after the opening title and h1 tags.
        // Changing this wording or adding attributes to either tag means changing Retitled as
        // well.
        page += "Test report: " + EscapeHtml(title);
        page += "</title>\n<style>";
        page += Style;
        // The picture rules follow the fixed style. They set only the background image, while size
        // and repeat come from the shared pic class.
        page += pictures_.Css();
        page +=
            "</style>\n</head>\n<body>\n<main>\n<h1>Test report: " + EscapeHtml(title) + "</h1>\n";
        page += body_;
        page += "</main>\n</body>\n</html>\n";
        return page;
    }

private:
    void Summary() {
        body_ += "<ul class=\"summary\">\n";
        for (const TRunRecord& run : densities_) {
            // Fetched ahead of the line because the "not run" part is left out when the count is
            // zero.
            const int notRun = run.Count(TOutcome::NotRun);
            const double ms = MillisecondsOf(run.TotalDuration());
            body_ += "<li data-summary=\"" + std::to_string(run.Density) + "\"><b>" +
                     std::to_string(run.Density) + " ppi</b>: " + std::to_string(run.Tests.size()) +
                     " tests, " + std::to_string(run.Count(TOutcome::Passed)) + " passed, " +
                     std::to_string(run.Count(TOutcome::Failed)) + " failed, " +
                     std::to_string(run.Count(TOutcome::Error)) + " errors" +
                     (notRun ? ", " + std::to_string(notRun) + " not run" : "") + " (" +
                     Milliseconds(ms) + ")</li>\n";
            // A problem of the run as a whole belongs to no single test, so it gets its own line
            // under the density's counts.
            if (!run.Problem.empty()) {
                body_ += "<li class=\"broken error\" data-problem=\"" +
                         std::to_string(run.Density) + "\">" + ErrorShape + "<b>" +
                         std::to_string(run.Density) + " ppi</b>: " + EscapeHtml(run.Problem) +
                         "</li>\n";
            }
        }
        body_ += "</ul>\n";
    }

    void Matrix() {
        // Each density's tests by path, so that the matrix is linear in the tests.
        std::vector<std::string> paths;
        // Tells whether a path has a row yet. The separate vector keeps the order of first
        // appearance, which the sorted set would lose: with A, C at the first density and A, B, C
        // at the second, the rows are A, C, B.
        std::set<std::string, std::less<>> known;
        // One index per density, in the same order as densities_, so that the same d selects the
        // run and its rows. The pointers refer to the caller's records.
        std::vector<std::unordered_map<std::string, const TOutcomeRecord*>> rowsOf(
            densities_.size());
        for (std::size_t d = 0; d < densities_.size(); ++d) {
            for (const TOutcomeRecord& row : densities_[d].Tests) {
                std::string path = row.Path();
                if (known.insert(path).second) {
                    paths.push_back(path);
                }
                // The path is moved away here, so this has to stay after the insert and push_back
                // that copy it.
                rowsOf[d].emplace(std::move(path), &row); // the first row of a path, as before
            }
        }
        // OpenWide leaves its div open; the closing tag is written after the table at the end of
        // this method.
        body_ += "<h2>Tests at each density</h2>\n" + OpenWide("Tests at each density") +
                 "<table class=\"matrix\">\n<tr><th scope=\"col\">Test</th>";
        for (const TRunRecord& run : densities_) {
            body_ += "<th scope=\"col\">" + std::to_string(run.Density) + " ppi</th>";
        }
        body_ += "</tr>\n";
        for (const std::string& path : paths) {
            body_ += "<tr><th scope=\"row\">" + EscapeHtml(path) + "</th>";
            for (std::size_t d = 0; d < densities_.size(); ++d) {
                const TRunRecord& run = densities_[d];
                const auto where = rowsOf[d].find(path);
                // Null when this density has no record of the test. The cell is then drawn as not
                // run, without a reason or a time, so every row has as many cells as there are
                // densities.
                const TOutcomeRecord* found = where == rowsOf[d].end() ? nullptr : where->second;
                const TOutcomeLook look = LookOf(found ? found->Outcome : TOutcome::NotRun);
                body_ += "<td class=\"cell " + std::string(look.Class) + "\" data-test=\"" +
                         EscapeHtml(path) + "\" data-density=\"" + std::to_string(run.Density) +
                         "\"";
                if (found && !found->NotRunReason.empty()) {
                    body_ += " title=\"" + EscapeHtml(found->NotRunReason) + "\"";
                }
                // Appended apart: GCC 12 at -O3 takes `">" + std::string(...)` for an
                // overlapping copy (a false -Wrestrict).
                body_ += '>';
                body_ += look.Shape;
                // The shape and the word go in as they are: the shape is markup that escaping
                // would turn into visible text.
                body_ += look.Word;
                // A test that did not run has no time worth showing, even where it has a record.
                if (found && found->Outcome != TOutcome::NotRun) {
                    body_ += "<span class=\"time\">" +
                             Milliseconds(MillisecondsOf(found->Duration)) + "</span>";
                }
                body_ += "</td>";
            }
            body_ += "</tr>\n";
        }
        body_ += "</table>\n</div>\n";
    }

    void Failures() {
        // The rows are gathered first, so that an empty result can be shown as "None." instead of
        // a table with only a header.
        std::string rows;
        for (const TRunRecord& run : densities_) {
            for (const TOutcomeRecord& row : run.Tests) {
                // One row per problem, not per test: a test with two problems at two densities
                // gives four rows.
                for (const TProblem& problem : row.Problems) {
                    const bool error = problem.Kind == TestFramework::TFailureKind::Error;
                    // Without a file the place stays empty, which avoids showing a bare ":0".
                    const std::string place =
                        problem.File.empty() ? std::string()
                                             : problem.File + ':' + std::to_string(problem.Line);
                    rows += "<tr class=\"" + std::string(error ? "error" : "fail") + "\"><td>" +
                            std::to_string(run.Density) + " ppi</td><td>" + EscapeHtml(row.Path()) +
                            "</td><td>" + (error ? "error" : "failure") + "</td><td>" +
                            EscapeHtml(problem.ExceptionClass) + "</td><td>" +
                            EscapeHtml(problem.Message) + "</td><td>" + EscapeHtml(place) +
                            "</td></tr>\n";
                }
            }
        }
        body_ += "<h2>Failures and errors</h2>\n";
        if (rows.empty()) {
            body_ += "<p class=\"none\">None.</p>\n";
            return;
        }
        body_ += OpenWide("Failures and errors") +
                 "<table class=\"failures\">\n<tr><th scope=\"col\">Density</th><th "
                 "scope=\"col\">Test</th><th scope=\"col\">Kind</th><th scope=\"col\">Class</th>"
                 "<th scope=\"col\">Message</th><th scope=\"col\">Place</th></tr>\n" +
                 rows + "</table>\n</div>\n";
    }

    void Forms() {
        // Forms in the order they were first pictured; the n-th form a test pictured at
        // one density goes beside the n-th at another.
        std::vector<TFormKey> order;
        // Used for lookup only; the order on the page comes from the vector above. The densities
        // are the outer loop below, so each list holds its shots in density order.
        std::map<TFormKey, std::vector<TShot>> shots;
        std::vector<std::string> paths; // each test's path, held while the shots point at it
        // All paths are collected before any shot is made. Adding them while shots already point
        // at them could make the vector reallocate and leave those pointers dangling.
        for (const TRunRecord& run : densities_) {
            for (const TOutcomeRecord& test : run.Tests) {
                if (!test.Pictures.empty()) {
                    paths.push_back(test.Path());
                }
            }
        }
        // Counts the tests that have pictures, not all tests. It stays in step with paths only
        // because both passes walk the records in the same order and skip the same tests.
        std::size_t next = 0;
        for (const TRunRecord& run : densities_) {
            for (const TOutcomeRecord& test : run.Tests) {
                if (test.Pictures.empty()) {
                    continue;
                }
                const std::string& path = paths[next++];
                for (const TPictureRecord& picture : test.Pictures) {
                    const TFormKey key{path, picture.Form};
                    auto& list = shots[key];
                    // An empty list means that operator[] has just created the entry, so the key
                    // is recorded once, at its first picture.
                    if (list.empty()) {
                        order.push_back(key);
                    }
                    list.push_back({run.Density, &path, &picture});
                }
            }
        }
        body_ += "<h2>Forms</h2>\n";
        if (order.empty()) {
            body_ += "<p class=\"none\">No form was pictured.</p>\n";
            return;
        }
        // Each line drawn as the overlay draws it, in its colour; the words in the text's.
        const auto key = [](const char* colour, const char* dashes, const char* words) {
            // The arguments are pasted in unescaped, since dashes is itself a piece of markup;
            // only constants are passed.
            return std::string("<span><svg viewBox=\"0 0 24 10\" aria-hidden=\"true\"><line "
                               "x1=\"1\" y1=\"5\" x2=\"23\" y2=\"5\" stroke-width=\"2\" "
                               "stroke=\"") +
                   colour + "\"" + dashes + "/></svg>" + words + "</span>";
        };
        body_ += "<p class=\"legend\">Overlay: " + key("#1f5fbf", "", "solid: bounds and name") +
                 key("#128a2e", " stroke-dasharray=\"4 3\"", "dashed: minimum size") +
                 key("#c81e3c", " stroke-dasharray=\"1.5 2.5\"", "dotted: maximum size") + "</p>\n";
        int index = 0;
        for (const TFormKey& key : order) {
            // The index makes the element ids unique on the page: the first form gets f0 and its
            // checkbox f0-overlay.
            Form(key, shots[key], index++);
        }
    }

    void Form(const TFormKey& key, const std::vector<TShot>& shots, int index) {
        const std::string id = "f" + std::to_string(index);
        body_ += "<section class=\"form\" id=\"" + id + "\">\n<h3>" + EscapeHtml(key.TestPath) +
                 ": " + EscapeHtml(key.Form) + "</h3>\n";
        // The overlay switch works without script. The style's "~" selectors reach only later
        // siblings, so the checkbox must stay before the views box and under the same parent;
        // wrapping either one in another element would break the switch.
        body_ += "<input type=\"checkbox\" class=\"toggle\" id=\"" + id + "-overlay\"><label " +
                 "class=\"switch\" for=\"" + id + "-overlay\">Overlay: bounds and constraints" +
                 "</label>\n" +
                 OpenWide("Pictures of " + key.Form + " of " + key.TestPath, "views") + "\n";
        // Both rows go inside the one views box, so a single checkbox switches the real-size and
        // the physical-size pictures together.
        Shots(key, shots, false);
        Shots(key, shots, true);
        body_ += "</div>\n";
        // Warnings and references, per density.
        std::string notes;
        for (const TShot& shot : shots) {
            for (const std::string& warning : shot.Picture->Warnings) {
                notes += "<li class=\"warn\" data-warning=\"" + std::to_string(shot.Density) +
                         "\">" + EscapeHtml(warning) + "</li>\n";
            }
            // None means there is nothing to say about a reference, so no line is written for it.
            if (shot.Picture->Verdict != TReferenceVerdict::None) {
                const TVerdictLook look = VerdictLookOf(shot.Picture->Verdict);
                notes += "<li class=\"" + std::string(look.Class) + "\" data-verdict=\"" +
                         std::string(look.Word) + "\"><b>" + std::string(look.Word) + ":</b> " +
                         EscapeHtml(shot.Picture->Reference) + "</li>\n";
            }
        }
        // The sentence about no warnings appears only when there are no verdict lines either, as
        // both kinds share this list.
        body_ += notes.empty() ? "<p class=\"none\">No layout warnings.</p>\n"
                               : "<ul>\n" + notes + "</ul>\n";
        std::string diffs;
        for (const TShot& shot : shots) {
            const TPictureRecord& picture = *shot.Picture;
            // Only pictures that have a difference image are added; with none, the whole paragraph
            // and its box are left out.
            if (!picture.DiffPng.empty()) {
                diffs +=
                    Figure(shot, pictures_.ClassOf(picture.DiffPng), picture.Width, picture.Height,
                           "diff", "changed pixels at " + std::to_string(shot.Density) + " ppi");
            }
        }
        if (!diffs.empty()) {
            body_ += "<p>Differences from the reference pictures (changed pixels in magenta):</p>"
                     "\n" +
                     OpenWide("Differences of " + key.Form + " of " + key.TestPath, "shots") +
                     "\n" + diffs + "</div>\n";
        }
        body_ += "</section>\n";
    }

    // One row of pictures, each density beside the next: at their own pixel size, or all
    // at one physical size (a CSS pixel is 1/96 inch, so a picture taken at D pixels per
    // inch is as large as on its screen at width × 96 / D).
    void Shots(const TFormKey&, const std::vector<TShot>& shots, bool physical) {
        body_ += physical ? "<p>At one physical size:</p>\n<div class=\"shots\">\n"
                          : "<p>At their real pixel size:</p>\n<div class=\"shots\">\n";
        for (const TShot& shot : shots) {
            const int density = shot.Density;
            const TPictureRecord* picture = shot.Picture;
            // Multiplying before dividing keeps the precision, and the division drops the
            // remainder: 800 px at 192 ppi gives 400, and 601 px at 144 ppi gives 400 as well. The
            // lower bound of 1 keeps a density of zero from dividing by zero.
            const int width =
                physical ? picture->Width * 96 / std::max(density, 1) : picture->Width;
            const int height =
                physical ? picture->Height * 96 / std::max(density, 1) : picture->Height;
            const std::string kind = physical ? "physical" : "real";
            body_ += "<figure>";
            // The plain picture and its overlay are both in the page at the same size; the plain
            // and over classes decide which one the checkbox shows. The class names come from the
            // shared table, so the second row adds no picture bytes.
            body_ += Div(shot, pictures_.ClassOf(picture->Png), width, height, "plain " + kind);
            body_ +=
                Div(shot, pictures_.ClassOf(picture->OverlayPng), width, height, "over " + kind);
            // The caption gives the picture's own pixel size in both rows, also where the box is
            // drawn scaled.
            body_ += "<figcaption>" + std::to_string(density) + " ppi, " +
                     std::to_string(picture->Width) + " × " + std::to_string(picture->Height) +
                     " px</figcaption></figure>\n";
        }
        body_ += "</div>\n";
    }

    // A box that scrolls sideways on its own when its content is wider than the window; a
    // region with a name, and focusable, so that it scrolls from the keyboard too.
    static std::string OpenWide(const std::string& name, const std::string& cls = "") {
        // Returns only the opening tag, and the caller writes the closing one. The name is escaped
        // here, so callers pass it raw.
        return "<div class=\"wide" + (cls.empty() ? "" : " " + cls) +
               "\" role=\"region\" tabindex=\"0\" aria-label=\"" + EscapeHtml(name) + "\">";
    }

    // Green only for a picture that matched: a missing reference is missing, whatever its
    // sentence says, and one recorded was compared with nothing.
    struct TVerdictLook {
        // Both views are made from string literals, so a look can be returned and kept freely.
        std::string_view Class;
        std::string_view Word;
    };
    static TVerdictLook VerdictLookOf(TReferenceVerdict verdict) {
        switch (verdict) {
        case TReferenceVerdict::Matched:
            return {"refok", "Matched"};
        case TReferenceVerdict::Differed:
            return {"refbad", "Differed"};
        case TReferenceVerdict::Unusable:
            return {"refbad", "Unusable"};
        case TReferenceVerdict::Recorded:
            return {"refmissing", "Recorded"};
        case TReferenceVerdict::Missing:
        case TReferenceVerdict::None:
            break;
        }
        // Missing and None end here, and so does a value outside the enumeration, because the
        // switch has no default. Form filters out None before it asks.
        return {"refmissing", "Missing"};
    }

    // The picture is a CSS background and the box has no content, so the box has a size only
    // through the inline width and height. The background is stretched to fill it, which is how
    // one class serves both the real and the physical size.
    static std::string Div(const TShot& shot, const std::string& cls, int width, int height,
                           const std::string& kind) {
        if (cls.empty()) {
            return "<div class=\"none\">no picture</div>";
        }
        const std::string density = std::to_string(shot.Density);
        // The class name and kind are the program's own and go in unescaped. The form's name and
        // test path come from the records and are escaped, since a quote in them would end the
        // attribute.
        return "<div class=\"pic " + cls + " " + kind + "\" role=\"img\" aria-label=\"" +
               EscapeHtml(shot.Picture->Form + " of " + *shot.TestPath + " at " + density +
                          " ppi") +
               "\" data-picture=\"" + EscapeHtml(*shot.TestPath) + "@" + density +
               "\" style=\"width:" + std::to_string(width) + "px;height:" + std::to_string(height) +
               "px\"></div>";
    }

    // Frames one difference picture with its caption. The caption is passed raw and escaped here.
    static std::string Figure(const TShot& shot, const std::string& cls, int width, int height,
                              const std::string& kind, const std::string& caption) {
        return "<figure>" + Div(shot, cls, width, height, kind) + "<figcaption>" +
               EscapeHtml(caption) + "</figcaption></figure>\n";
    }

    std::span<const TRunRecord> densities_;
    // Shared by all forms, so equal pictures in different sections use one class.
    TPictureTable pictures_;
    // Everything inside the main element after the heading, in the order the sections were called.
    std::string body_;
};

} // namespace

// Works on the page's text, without parsing it: in each place it replaces what stands between the
// fixed prefix and the closing tag. The page is taken by value and edited in place, so a caller
// that no longer needs its copy can move it in.
std::string Retitled(std::string page, std::string_view title) {
    const std::string name = EscapeHtml(title);
    constexpr std::string_view prefix = "Test report: ";
    // The head's title first, then the heading in the body.
    constexpr std::pair<std::string_view, std::string_view> marks[] = {{"<title>", "</title>"},
                                                                       {"<h1>", "</h1>"}};
    std::size_t from = 0;
    for (const auto& [open, close] : marks) {
        // The tag and the prefix are searched for together, so a title or heading with other
        // wording does not match.
        const std::size_t at = page.find(std::string(open) + std::string(prefix), from);
        if (at == std::string::npos) {
            return page;
        }
        const std::size_t start = at + open.size() + prefix.size();
        // The old name was escaped when it was written, so it holds no "<" and the first closing
        // tag found is the real end.
        const std::size_t end = page.find(close, start);
        if (end == std::string::npos) {
            return page;
        }
        page.replace(start, end - start, name);
        // Goes on behind the new name, so inserted text is not searched. With the title tag at
        // offset 0 and the name "New suite", start is 7 + 13 = 20 and the next search begins at
        // 29.
        from = start + name.size();
    }
    return page;
}

// Text should pass through here once, where it enters the page. A second pass would escape the
// ampersands of the first, and the reader would see the entities.
std::string EscapeHtml(std::string_view text) {
    // The XML escape serves HTML too, and replaces what is not valid UTF-8.
    return TestFramework::EscapeXml(text);
}

std::string Base64(std::string_view bytes) {
    static constexpr char Digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The exact output size: every started group of three bytes becomes four characters, so 4
    // bytes give 6 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and read out as four 6-bit digits: "Hi!" becomes
        // "SGkh". The cast to unsigned char matters for bytes from 0x80 up, which a signed char
        // would extend with one bits over the neighbouring digits.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += Digits[(v >> 18) & 63];
        out += Digits[(v >> 12) & 63];
        out += Digits[(v >> 6) & 63];
        out += Digits[v & 63];
    }
    // One byte left: its 8 bits fill two digits, the second padded with zero bits, and two "="
    // complete the group, so "H" becomes "SA==". With nothing left, neither branch runs, and empty
    // input gives an empty string.
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += Digits[(v >> 18) & 63];
        out += Digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes left: 16 bits fill three digits and one "=" completes the group, so "Hi"
        // becomes "SGk=".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += Digits[(v >> 18) & 63];
        out += Digits[(v >> 12) & 63];
        out += Digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string HtmlReport(std::span<const TestFramework::TRunRecord> densities,
                       std::string_view title) {
    // A fresh writer for each call, so nothing carries over from one report to the next.
    return TWriter(densities).Page(title);
}

} // namespace report
